"""Trains the classifier on a generated data set (see generate.py) and saves its weights.

    /usr/bin/python3 train.py --data data/train --out data/classifier.pt

Seeded and single-process (two torch threads unless --threads says otherwise), so a run repeats its result on the same machine.
"""
import argparse
import math
import time

import numpy as np
import torch
import torch.nn.functional as F

from model import Classifier, INPUT_SIZE, LABELS
from shipped import load_shipped


def to_tensor(batch):
    """uint8 [n, 224, 224, 3] -> float [n, 3, 224, 224] in -1..1, as the page normalises."""
    return torch.from_numpy(batch).permute(0, 3, 1, 2).float().div_(127.5).sub_(1)


def jitter(x, gen):
    """Changes per picture that keep its label, so that more epochs do not learn the pictures by heart.

    Geometry: zoom (0.78..1.35) and shift, with what falls outside the picture filled with 0 like
    the page's square padding. No mirroring: mirrored text is no longer text.
    Colour: contrast, brightness, now and then grey or inverted. Capture: some blur and noise.
    """
    n = x.shape[0]

    def rand(*shape):
        return torch.rand(*shape, generator=gen)

    # One zoom per batch (a resize of the whole batch is cheap), its own shift per picture.
    size = int(round(INPUT_SIZE * math.exp(float(rand(1)) * 0.55 - 0.25)))
    if size != INPUT_SIZE:
        x = F.interpolate(x, size=(size, size), mode="bilinear", align_corners=False)
    pad = max(0, (INPUT_SIZE - size) // 2) + INPUT_SIZE // 10
    x = F.pad(x, (pad, pad, pad, pad))
    room = x.shape[2] - INPUT_SIZE
    at = torch.randint(0, room + 1, (n, 2), generator=gen)
    x = torch.stack([x[i, :, a:a + INPUT_SIZE, b:b + INPUT_SIZE] for i, (a, b) in enumerate(at.tolist())])
    blur = rand(n) < 0.2
    if blur.any():  # a 3x3 box blur mixed in: cheaper than a Gaussian and enough for a soft look
        mix = 0.4 + rand(int(blur.sum()), 1, 1, 1) * 0.6
        b = x[blur]
        x[blur] = b + (F.avg_pool2d(F.pad(b, (1, 1, 1, 1), mode="replicate"), 3, stride=1) - b) * mix
    contrast = 1 + (rand(n, 1, 1, 1) - 0.5) * 0.6
    bright = (rand(n, 1, 1, 1) - 0.5) * 0.3
    x = x * contrast + bright
    grey = rand(n) < 0.15
    x[grey] = x[grey].mean(dim=1, keepdim=True).expand(-1, 3, -1, -1)
    invert = rand(n) < 0.1
    x[invert] = -x[invert]
    noisy = rand(n) < 0.2
    x[noisy] += torch.randn(x[noisy].shape, generator=gen) * (0.02 + rand(int(noisy.sum()), 1, 1, 1) * 0.05)
    return x.clamp_(-1, 1)


def class_weights(text):
    """"text=1.5,table=1.3" -> a loss weight per label (1 for those not named)."""
    weight = torch.ones(len(LABELS))
    for item in filter(None, text.split(",")):
        label, value = item.split("=")
        weight[LABELS.index(label.strip())] = float(value)
    return weight


def set_and_count(spec, count):
    """"data/extra:800" -> ("data/extra", 800): only the first pictures of a set whose generation
    is still running or was stopped (it fills x.npy from the front); otherwise --limit."""
    folder, _, n = spec.partition(":")
    return folder, int(n) if n else count


def load_sets(specs, count, name="y"):
    parts = []
    for spec in specs:
        folder, n = set_and_count(spec, count)
        parts.append(np.load(f"{folder}/{name}.npy", mmap_mode="r" if name == "x" else None)[:n])
    return np.concatenate(parts)


def label_counts(sets, count):
    return np.bincount(load_sets(sets, count), minlength=len(LABELS))


def prior_shift(now, before):
    """Output bias change that turns a network trained on label counts `now` back to the label
    balance of `before` (Bayes' rule on the softmax): extra pictures of one label teach the network
    the features of that label, and this keeps them from also teaching it to guess that label more."""
    now, before = now / now.sum(), before / before.sum()
    return torch.from_numpy(np.log(before) - np.log(now)).float()


def saved_state(model, shift):
    state = {k: v.clone() for k, v in model.state_dict().items()}
    if shift is not None:
        state["dense.bias"] += shift
    return state


def main():
    ap = argparse.ArgumentParser()
    ap.add_argument("--data", required=True,
                    help="a generated set, or several separated by commas; SET:N takes its first N pictures")
    ap.add_argument("--out", required=True)
    ap.add_argument("--epochs", type=int, default=20)
    ap.add_argument("--batch", type=int, default=64)
    ap.add_argument("--lr", type=float, default=4e-3)
    ap.add_argument("--seed", type=int, default=20)
    ap.add_argument("--limit", type=int, default=0, help="use only the first N pictures of each set")
    ap.add_argument("--class-weight", default="", metavar="LABEL=W,...",
                    help="weigh the loss of these labels, e.g. text=1.5,table=1.3 (the others keep 1)")
    ap.add_argument("--init", default="", help="fine-tune the graph model in this folder instead of starting afresh")
    ap.add_argument("--freeze", type=int, default=0,
                    help="keep the first N layers of the network as they are (with --init: the stem and early "
                         "blocks that find edges and strokes); training then also costs less")
    ap.add_argument("--prior-of", default="",
                    help="with --init: the sets the model learned from; the saved model keeps their label "
                         "balance whatever the share of each label in --data")
    ap.add_argument("--threads", type=int, default=2,
                    help="torch threads; on a crowded machine 1 wastes less time waiting for the other")
    a = ap.parse_args()

    torch.set_num_threads(a.threads)
    torch.manual_seed(a.seed)
    gen = torch.Generator().manual_seed(a.seed)
    count = a.limit or None
    sets = a.data.split(",")
    x = load_sets(sets, count, "x")
    y = torch.from_numpy(load_sets(sets, count))
    weight = class_weights(a.class_weight)
    shift = prior_shift(label_counts(sets, count), label_counts(a.prior_of.split(","), count)) if a.prior_of else None
    model = load_shipped(a.init) if a.init else Classifier()
    frozen = list(model.features)[:a.freeze]
    for layer in frozen:
        layer.requires_grad_(False)
    opt = torch.optim.AdamW([p for p in model.parameters() if p.requires_grad], lr=a.lr, weight_decay=1e-4)
    steps = a.epochs * (len(y) // a.batch)
    sched = torch.optim.lr_scheduler.OneCycleLR(opt, max_lr=a.lr, total_steps=steps, pct_start=0.15)
    start = time.time()
    for epoch in range(a.epochs):
        model.train()
        if a.init:  # the shipped graph has its normalisation folded in: keep those statistics
            for m in model.modules():
                if isinstance(m, torch.nn.BatchNorm2d):
                    m.eval()
        for layer in frozen:
            layer.eval()
        order = torch.randperm(len(y), generator=gen)
        seen = correct = 0
        total = 0.0
        for i in range(len(y) // a.batch):
            idx = order[i * a.batch:(i + 1) * a.batch].sort().values
            xb = jitter(to_tensor(x[idx.numpy()]), gen)
            yb = y[idx]
            logits = model(xb)
            loss = F.cross_entropy(logits, yb, weight=weight, label_smoothing=0.05)
            opt.zero_grad()
            loss.backward()
            opt.step()
            sched.step()
            total += loss.item() * len(yb)
            correct += (logits.argmax(1) == yb).sum().item()
            seen += len(yb)
        print(f"epoch {epoch + 1}/{a.epochs}: loss {total / seen:.4f}, train accuracy {correct / seen:.4f}, "
              f"{time.time() - start:.0f} s", flush=True)
        torch.save({"labels": LABELS, "state": saved_state(model, shift), "epoch": epoch + 1}, a.out)


if __name__ == "__main__":
    main()
