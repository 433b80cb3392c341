"""Trains the classifier on a generated data set (see generate.py) and saves its weights.

    /usr/bin/python3 train.py --data data/train --out data/classifier.pt

Seeded and single-process (two torch threads), so a run repeats its result on the same machine.
"""
import argparse
import time

import numpy as np
import torch
import torch.nn.functional as F

from model import Classifier, LABELS


def to_tensor(batch):
    """uint8 [n, 224, 224, 3] -> float [n, 3, 224, 224] in -1..1, as the page normalises."""
    return torch.from_numpy(batch).permute(0, 3, 1, 2).float().div_(127.5).sub_(1)


def jitter(x, gen):
    """Cheap changes per picture: contrast, brightness, now and then grey or inverted, mirrored."""
    n = x.shape[0]
    contrast = 1 + (torch.rand(n, 1, 1, 1, generator=gen) - 0.5) * 0.5
    bright = (torch.rand(n, 1, 1, 1, generator=gen) - 0.5) * 0.3
    x = x * contrast + bright
    grey = torch.rand(n, generator=gen) < 0.15
    x[grey] = x[grey].mean(dim=1, keepdim=True).expand(-1, 3, -1, -1)
    invert = torch.rand(n, generator=gen) < 0.1
    x[invert] = -x[invert]
    flip = torch.rand(n, generator=gen) < 0.5
    x[flip] = x[flip].flip(3)
    return x.clamp_(-1, 1)


def main():
    ap = argparse.ArgumentParser()
    ap.add_argument("--data", required=True)
    ap.add_argument("--out", required=True)
    ap.add_argument("--epochs", type=int, default=20)
    ap.add_argument("--batch", type=int, default=64)
    ap.add_argument("--lr", type=float, default=4e-3)
    ap.add_argument("--seed", type=int, default=20)
    ap.add_argument("--limit", type=int, default=0, help="use only the first N pictures")
    a = ap.parse_args()

    torch.set_num_threads(2)
    torch.manual_seed(a.seed)
    gen = torch.Generator().manual_seed(a.seed)
    count = a.limit or None
    x = np.load(f"{a.data}/x.npy", mmap_mode="r")[:count].copy()
    y = torch.from_numpy(np.load(f"{a.data}/y.npy")[:count])
    model = Classifier()
    opt = torch.optim.AdamW(model.parameters(), lr=a.lr, weight_decay=1e-4)
    steps = a.epochs * (len(y) // a.batch)
    sched = torch.optim.lr_scheduler.OneCycleLR(opt, max_lr=a.lr, total_steps=steps, pct_start=0.15)
    start = time.time()
    for epoch in range(a.epochs):
        model.train()
        order = torch.randperm(len(y), generator=gen)
        seen = correct = 0
        total = 0.0
        for i in range(len(y) // a.batch):
            idx = order[i * a.batch:(i + 1) * a.batch].sort().values
            xb = jitter(to_tensor(x[idx.numpy()]), gen)
            yb = y[idx]
            logits = model(xb)
            loss = F.cross_entropy(logits, yb, label_smoothing=0.05)
            opt.zero_grad()
            loss.backward()
            opt.step()
            sched.step()
            total += loss.item() * len(yb)
            correct += (logits.argmax(1) == yb).sum().item()
            seen += len(yb)
        print(f"epoch {epoch + 1}/{a.epochs}: loss {total / seen:.4f}, train accuracy {correct / seen:.4f}, "
              f"{time.time() - start:.0f} s", flush=True)
        torch.save({"labels": LABELS, "state": model.state_dict(), "epoch": epoch + 1}, a.out)


if __name__ == "__main__":
    main()
