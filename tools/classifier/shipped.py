"""Loads the shipped TensorFlow.js graph model (export.py's format) back into the PyTorch network,
so that a new generator's pictures can fine-tune it instead of training from nothing.

The graph carries batch normalisation folded into the convolutions, so each block gets the folded
weights and an identity normalisation (scale 1, mean 0, the bias as its shift); fine-tuning keeps
those statistics fixed (train.py --init).
"""
import json
import os

import numpy as np
import torch

from model import Classifier, ConvBn


def read_weights(model_dir):
    """name -> numpy array, from model.json's manifest and its weight files in order."""
    with open(os.path.join(model_dir, "model.json")) as f:
        manifest = json.load(f)["weightsManifest"][0]
    data = b"".join(open(os.path.join(model_dir, p), "rb").read() for p in manifest["paths"])
    out, at = {}, 0
    for w in manifest["weights"]:
        dtype = np.int32 if w["dtype"] == "int32" else np.float32
        count = int(np.prod(w["shape"])) if w["shape"] else 1
        out[w["name"]] = np.frombuffer(data, dtype, count, at).reshape(w["shape"])
        at += count * 4
    return out


def load_shipped(model_dir):
    """-> Classifier whose outputs equal the shipped graph's (batch normalisation as identity)."""
    weights = read_weights(model_dir)
    model = Classifier()
    with torch.no_grad():
        for i, block in enumerate(m for m in model.features if isinstance(m, ConvBn)):
            if block.conv.groups > 1:  # [kh, kw, c, 1] -> [c, 1, kh, kw]
                w = weights[f"block{i}/depthwise_weights"].transpose(2, 3, 0, 1)
            else:  # [kh, kw, in, out] -> [out, in, kh, kw]
                w = weights[f"block{i}/weights"].transpose(3, 2, 0, 1)
            block.conv.weight.copy_(torch.from_numpy(np.ascontiguousarray(w)))
            bn = block.bn
            bn.weight.fill_(1)
            bn.bias.copy_(torch.from_numpy(weights[f"block{i}/bias"].copy()))
            bn.running_mean.zero_()
            bn.running_var.fill_(1 - bn.eps)
        model.dense.weight.copy_(torch.from_numpy(weights["logits/weights"].T.copy()))
        model.dense.bias.copy_(torch.from_numpy(weights["logits/bias"].copy()))
    return model


def check_parity(model_dir, fixtures):
    """Largest difference between the loaded network's softmax and the exported graph's recorded
    outputs on fixtures/parity_* (they were made from the same weights)."""
    import gzip

    with open(os.path.join(fixtures, "parity_outputs.json")) as f:
        recorded = json.load(f)
    with open(os.path.join(fixtures, "parity_inputs.u8.gz"), "rb") as f:
        inputs = np.frombuffer(gzip.decompress(f.read()), np.uint8).reshape(recorded["shape"])
    model = load_shipped(model_dir).eval()
    with torch.no_grad():
        x = torch.from_numpy(inputs.copy()).permute(0, 3, 1, 2).float().div(127.5).sub(1)
        probs = torch.softmax(model(x), dim=1).numpy()
    return float(np.abs(probs - np.array(recorded["outputs"])).max())


if __name__ == "__main__":
    # /usr/bin/python3 shipped.py: the loaded network must give the shipped model's own outputs.
    difference = check_parity("../../ui/models/image-classifier", "fixtures")
    print(f"largest difference from the shipped model's outputs: {difference:.2e}")
    raise SystemExit(0 if difference < 1e-4 else 1)
