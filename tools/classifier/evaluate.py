"""Accuracy and confusion matrix of the trained classifier on a held-out data set.

    /usr/bin/python3 evaluate.py --weights data/classifier.pt --data data/heldout
    /usr/bin/python3 evaluate.py --shipped ../../ui/models/image-classifier --data data/heldout
"""
import argparse

import numpy as np
import torch

from model import Classifier, LABELS
from shipped import load_shipped
from train import to_tensor


def confusion(model, x, y, batch=100):
    matrix = np.zeros((len(LABELS), len(LABELS)), np.int64)
    with torch.no_grad():
        for i in range(0, len(y), batch):
            pred = model(to_tensor(np.ascontiguousarray(x[i:i + batch]))).argmax(1).numpy()
            np.add.at(matrix, (y[i:i + batch], pred), 1)
    return matrix


def report(matrix):
    lines = [f"accuracy {np.trace(matrix) / matrix.sum():.4f} on {matrix.sum()} pictures", "",
             "per label (recall): " + ", ".join(
                 f"{label} {matrix[i, i] / max(matrix[i].sum(), 1):.3f}" for i, label in enumerate(LABELS)),
             "", "confusion (rows: true label, columns: predicted)",
             " " * 9 + "".join(f"{label[:8]:>9}" for label in LABELS)]
    lines += [f"{label[:8]:>9}" + "".join(f"{v:>9}" for v in row) for label, row in zip(LABELS, matrix)]
    return "\n".join(lines)


def main():
    ap = argparse.ArgumentParser()
    ap.add_argument("--weights", help="trained weights (train.py)")
    ap.add_argument("--shipped", help="instead, the graph model in this folder (the one the pages ship)")
    ap.add_argument("--data", required=True)
    ap.add_argument("--limit", type=int, default=0, help="use only the first N pictures")
    a = ap.parse_args()
    torch.set_num_threads(2)
    if a.shipped:
        model = load_shipped(a.shipped)
    else:
        model = Classifier()
        model.load_state_dict(torch.load(a.weights)["state"])
    model.eval()
    count = a.limit or None
    x = np.load(f"{a.data}/x.npy", mmap_mode="r")[:count]
    y = np.load(f"{a.data}/y.npy")[:count]
    text = report(confusion(model, x, y))
    params = sum(p.numel() for p in model.parameters())
    print(text + f"\n\nparameters {params}")
    with open(f"{a.data}/evaluation{'-shipped' if a.shipped else ''}.txt", "w") as f:
        f.write(text + "\n")


if __name__ == "__main__":
    main()
