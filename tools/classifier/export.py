"""Exports trained weights as a TensorFlow.js graph model plus the fixture the page test checks.

    /usr/bin/python3 export.py --weights data/classifier.pt --heldout data/heldout \
        --model-dir ../../ui/models/image-classifier --fixtures fixtures

The graph: Placeholder `img` [-1, 224, 224, 3] -> (Conv2D | DepthwiseConv2dNative, BiasAdd, Relu6)*
-> Mean over height and width -> MatMul, BiasAdd -> Softmax `dense` [-1, 7]. Batch normalisation
is folded into the convolution weights and biases. Written by hand because no converter to this
format is packaged for Debian; the page test checks the result against the network's own outputs.
"""
import argparse
import base64
import gzip
import json
import os

import numpy as np
import torch

from model import Classifier, ConvBn, LABELS

SHARDS = ["group1-shard1of2.bin", "group1-shard2of2.bin"]


def b64(text):
    return base64.b64encode(text.encode()).decode()


def shape_attr(shape):
    return {"dim": [{"size": str(d)} for d in shape]}


class Graph:
    def __init__(self):
        self.nodes, self.weights, self.blobs = [], [], []

    def const(self, name, array):
        dtype = "int32" if array.dtype == np.int32 else "float32"
        self.nodes.append({"name": name, "op": "Const", "attr": {
            "value": {"tensor": {"dtype": "DT_INT32" if dtype == "int32" else "DT_FLOAT",
                                 "tensorShape": shape_attr(array.shape)}},
            "dtype": {"type": "DT_INT32" if dtype == "int32" else "DT_FLOAT"}}})
        self.weights.append({"name": name, "shape": list(array.shape), "dtype": dtype})
        self.blobs.append(np.ascontiguousarray(array.astype(dtype)).tobytes())
        return name

    def op(self, name, op, inputs, **attr):
        self.nodes.append({"name": name, "op": op, "input": inputs, "attr": attr})
        return name


def folded(block):
    """Convolution weights with the block's batch normalisation folded in, and the resulting bias."""
    bn = block.bn
    scale = bn.weight.detach() / torch.sqrt(bn.running_var + bn.eps)
    w = block.conv.weight.detach() * scale[:, None, None, None]
    b = bn.bias.detach() - bn.running_mean * scale
    return w.double().numpy(), b.double().numpy()


def build_graph(model):
    g = Graph()
    float_t = {"type": "DT_FLOAT"}
    x = g.op("img", "Placeholder", [], dtype=float_t, shape={"shape": shape_attr([-1, 224, 224, 3])})
    for i, block in enumerate(m for m in model.features if isinstance(m, ConvBn)):
        w, b = folded(block)
        s = block.stride
        common = {"T": float_t, "strides": {"list": {"i": ["1", str(s), str(s), "1"]}},
                  "padding": {"s": b64("SAME")}, "data_format": {"s": b64("NHWC")},
                  "dilations": {"list": {"i": ["1", "1", "1", "1"]}}}
        if block.conv.groups > 1:  # depthwise: torch [c, 1, kh, kw] -> [kh, kw, c, 1]
            kernel = g.const(f"block{i}/depthwise_weights", w.transpose(2, 3, 0, 1))
            x = g.op(f"block{i}/depthwise", "DepthwiseConv2dNative", [x, kernel], **common)
        else:  # torch [out, in, kh, kw] -> [kh, kw, in, out]
            kernel = g.const(f"block{i}/weights", w.transpose(2, 3, 1, 0))
            x = g.op(f"block{i}/conv", "Conv2D", [x, kernel], **common)
        bias = g.const(f"block{i}/bias", b)
        x = g.op(f"block{i}/bias_add", "BiasAdd", [x, bias], T=float_t, data_format={"s": b64("NHWC")})
        x = g.op(f"block{i}/relu6", "Relu6", [x], T=float_t)
    axes = g.const("pool/axes", np.array([1, 2], np.int32))
    x = g.op("pool/mean", "Mean", [x, axes], T=float_t, Tidx={"type": "DT_INT32"}, keep_dims={"b": False})
    kernel = g.const("logits/weights", model.dense.weight.detach().double().numpy().T)
    x = g.op("logits/matmul", "MatMul", [x, kernel], T=float_t, transpose_a={"b": False}, transpose_b={"b": False})
    bias = g.const("logits/bias", model.dense.bias.detach().double().numpy())
    x = g.op("logits/bias_add", "BiasAdd", [x, bias], T=float_t, data_format={"s": b64("NHWC")})
    g.op("dense", "Softmax", [x], T=float_t)
    return g


def write_model(g, out_dir):
    """model.json and exactly two weight files (the byte stream split in the middle, on a 4-byte edge)."""
    os.makedirs(out_dir, exist_ok=True)
    data = b"".join(g.blobs)
    cut = (len(data) // 2) // 4 * 4
    for name, part in zip(SHARDS, (data[:cut], data[cut:])):
        with open(os.path.join(out_dir, name), "wb") as f:
            f.write(part)
    model_json = {
        "format": "graph-model",
        "generatedBy": "vextral tools/classifier",
        "convertedBy": "vextral tools/classifier/export.py",
        "modelTopology": {"node": g.nodes, "library": {}, "versions": {"producer": 1}},
        "weightsManifest": [{"paths": SHARDS, "weights": g.weights}],
        "userDefinedMetadata": {"labels": LABELS},
    }
    with open(os.path.join(out_dir, "model.json"), "w") as f:
        json.dump(model_json, f, separators=(",", ":"))
    return len(data)


def write_fixtures(model, heldout, out_dir, per_class=1):
    """A few held-out model inputs (uint8, gzip) and the network's softmax outputs for them."""
    os.makedirs(out_dir, exist_ok=True)
    x = np.load(f"{heldout}/x.npy", mmap_mode="r")
    y = np.load(f"{heldout}/y.npy")
    picks = [int(np.flatnonzero(y == c)[0]) for c in (0, 3, 6)][:3 * per_class]
    inputs = np.ascontiguousarray(x[picks])
    with torch.no_grad():
        t = torch.from_numpy(inputs).permute(0, 3, 1, 2).float().div(127.5).sub(1)
        probs = torch.softmax(model(t), dim=1).numpy()
    with open(os.path.join(out_dir, "parity_inputs.u8.gz"), "wb") as f:
        f.write(gzip.compress(inputs.tobytes(), mtime=0))
    with open(os.path.join(out_dir, "parity_outputs.json"), "w") as f:
        json.dump({"shape": list(inputs.shape), "outputs": probs.round(7).tolist()}, f, indent=1)


def main():
    ap = argparse.ArgumentParser()
    ap.add_argument("--weights", required=True)
    ap.add_argument("--heldout", required=True)
    ap.add_argument("--model-dir", required=True)
    ap.add_argument("--fixtures", required=True)
    a = ap.parse_args()
    model = Classifier()
    model.load_state_dict(torch.load(a.weights)["state"])
    model.eval()
    size = write_model(build_graph(model), a.model_dir)
    write_fixtures(model, a.heldout, a.fixtures)
    print(f"weights: {size} bytes in {len(SHARDS)} files")


if __name__ == "__main__":
    main()
