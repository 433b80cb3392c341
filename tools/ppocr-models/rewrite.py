#!/usr/bin/env python3
"""Rewrite the text detection and recognition networks so that OpenCV 4.6's dnn module runs them.

Usage: rewrite.py SOURCE_DIR OUT_DIR

SOURCE_DIR holds the package's ch_PP-OCRv4_det_infer.onnx, ch_PP-OCRv4_rec_infer.onnx and
ppocr_keys_v1.txt; OUT_DIR receives det.onnx, rec.onnx and keys.txt.

OpenCV's importer cannot run the exported graphs as they are: it needs static shape arithmetic,
Clip bounds as attributes, no broadcast of a [C] constant over a [1,T,C] tensor and no ReduceMean
over the last axis of a 3-D tensor. Its 5x5 depthwise convolution is also far slower than its 3x3
one. No Debian package folds or rewrites ONNX graphs (python3-onnx 1.12 has no constant folding),
so the few rewrites needed are written here with numpy.
"""

import os
import sys

import numpy as np
import onnx
from onnx import helper, numpy_helper, shape_inference

DET_NAME = "ch_PP-OCRv4_det_infer.onnx"
REC_NAME = "ch_PP-OCRv4_rec_infer.onnx"
KEYS_NAME = "ppocr_keys_v1.txt"
REC_HEIGHT = 48
# Two line widths: Reshape targets that differ between them depend on the width and become -1.
REC_PROBE_WIDTHS = (320, 640)


class Graph:
    """The nodes of a graph with every constant held as a numpy array."""

    def __init__(self, model):
        self.model = model
        self.consts = {t.name: numpy_helper.to_array(t) for t in model.graph.initializer}
        self.nodes = []
        for node in model.graph.node:
            if node.op_type == "Constant":
                self.consts[node.output[0]] = numpy_helper.to_array(node.attribute[0].t)
            else:
                self.nodes.append(node)
        self.counter = 0

    def fresh(self, stem):
        self.counter += 1
        return f"vx.{stem}.{self.counter}"

    def const(self, stem, value):
        name = self.fresh(stem)
        self.consts[name] = np.asarray(value)
        return name

    def used_names(self):
        names = {o.name for o in self.model.graph.output}
        for node in self.nodes:
            names.update(node.input)
        return names

    def to_model(self):
        used = self.used_names()
        graph = self.model.graph
        del graph.node[:]
        graph.node.extend(self.nodes)
        del graph.initializer[:]
        graph.initializer.extend(
            numpy_helper.from_array(value, name)
            for name, value in sorted(self.consts.items())
            if name in used
        )
        del graph.value_info[:]
        return self.model

    def shapes(self):
        """Static shapes of every tensor that shape inference can resolve."""
        inferred = shape_inference.infer_shapes(self.to_model())
        shapes = {}
        for info in list(inferred.graph.value_info) + list(inferred.graph.input) + list(
            inferred.graph.output
        ):
            dims = info.type.tensor_type.shape.dim
            if dims and all(d.HasField("dim_value") for d in dims):
                shapes[info.name] = [d.dim_value for d in dims]
        for name, value in self.consts.items():
            shapes[name] = list(value.shape)
        return shapes


def attrs(node):
    return {a.name: helper.get_attribute_value(a) for a in node.attribute}


def set_input_shape(model, dims):
    dim_protos = model.graph.input[0].type.tensor_type.shape.dim
    for proto, value in zip(dim_protos, dims):
        proto.Clear()
        if isinstance(value, str):
            proto.dim_param = value
        else:
            proto.dim_value = value


def slice_values(data, a, extra):
    if extra:  # opset 10 and later: starts, ends, axes, steps are inputs
        starts, ends = extra[0], extra[1]
        axes = extra[2] if len(extra) > 2 else range(len(starts))
        steps = extra[3] if len(extra) > 3 else [1] * len(starts)
    else:
        starts, ends = a["starts"], a["ends"]
        axes = a.get("axes", range(len(starts)))
        steps = [1] * len(starts)
    index = [slice(None)] * data.ndim
    for axis, start, end, step in zip(axes, starts, ends, steps):
        index[int(axis)] = slice(int(start), int(min(end, sys.maxsize)), int(step))
    return data[tuple(index)]


NUMPY_TYPES = {1: np.float32, 6: np.int32, 7: np.int64, 9: np.bool_, 11: np.float64}


def evaluate(node, inputs):
    """Value of a shape-arithmetic node whose inputs are all constant, or None."""
    a = attrs(node)
    op = node.op_type
    if op == "Cast":
        return inputs[0].astype(NUMPY_TYPES[a["to"]])
    if op == "Slice":
        return slice_values(inputs[0], a, inputs[1:])
    if op == "Concat":
        return np.concatenate(inputs, axis=a["axis"])
    if op == "Squeeze":
        axes = a.get("axes", inputs[1] if len(inputs) > 1 else None)
        return np.squeeze(inputs[0], axis=tuple(axes) if axes is not None else None)
    if op == "Unsqueeze":
        axes = a.get("axes", inputs[1] if len(inputs) > 1 else None)
        return np.expand_dims(inputs[0], axis=tuple(int(x) for x in axes))
    if op == "Gather":
        return np.take(inputs[0], inputs[1], axis=a.get("axis", 0))
    if op in ("Add", "Sub", "Mul", "Div") and all(x.dtype.kind == "i" for x in inputs):
        fn = {"Add": np.add, "Sub": np.subtract, "Mul": np.multiply, "Div": np.floor_divide}[op]
        return fn(inputs[0], inputs[1])
    return None


def fold_constants(g):
    """Fold Shape nodes of static tensors and the arithmetic on them into constants."""
    changed = True
    while changed:
        changed = False
        shapes = g.shapes()
        kept = []
        for node in g.nodes:
            value = None
            if node.op_type == "Shape" and node.input[0] in shapes:
                value = np.array(shapes[node.input[0]], dtype=np.int64)
            elif node.input and all(i in g.consts for i in node.input):
                value = evaluate(node, [g.consts[i] for i in node.input])
            if value is None:
                kept.append(node)
            else:
                g.consts[node.output[0]] = np.asarray(value)
                changed = True
        g.nodes = kept


def clip_bounds_to_attributes(g):
    for node in g.nodes:
        if node.op_type != "Clip" or len(node.input) == 1:
            continue
        bounds = {}
        for key, name in zip(("min", "max"), node.input[1:]):
            if name:
                bounds[key] = float(g.consts[name])
        del node.input[1:]
        node.attribute.extend(helper.make_attribute(k, v) for k, v in bounds.items())


def concrete_reshape_targets(g):
    """Replace the 0 entries (copy this dimension) of Reshape targets with the real sizes."""
    shapes = g.shapes()
    for node in g.nodes:
        if node.op_type != "Reshape":
            continue
        target = g.consts[node.input[1]].astype(np.int64)
        if (target == 0).any():
            source = shapes[node.input[0]]
            target = np.array([source[i] if t == 0 else t for i, t in enumerate(target)], np.int64)
            node.input[1] = g.const("shape", target)
        else:
            g.consts[node.input[1]] = target


def squeezes_as_reshapes(g):
    """Squeeze and Unsqueeze of tensors as Reshape to the static shape: OpenCV bakes theirs at import."""
    shapes = g.shapes()
    for node in g.nodes:
        if node.op_type in ("Squeeze", "Unsqueeze") and node.input[0] not in g.consts:
            target = np.array(shapes[node.output[0]], np.int64)
            node.op_type = "Reshape"
            del node.attribute[:]
            del node.input[1:]
            node.input.append(g.const("shape", target))


def replace_node(g, node, new_nodes):
    index = g.nodes.index(node)
    g.nodes[index : index + 1] = new_nodes


def flatten_channel_broadcasts(g):
    """Run Mul/Add of a [1,T,C] tensor with a [C] constant on a [T,C] view of the tensor."""
    shapes = g.shapes()
    for node in list(g.nodes):
        if node.op_type not in ("Mul", "Add"):
            continue
        names = list(node.input)
        consts = [n for n in names if n in g.consts and g.consts[n].ndim == 1 and g.consts[n].size > 1]
        tensors = [n for n in names if n not in g.consts]
        if len(consts) != 1 or len(tensors) != 1 or len(shapes.get(tensors[0], [])) != 3:
            continue
        channels = g.consts[consts[0]].size
        flat = g.fresh("flat")
        result = g.fresh("flat_out")
        operands = [flat if n == tensors[0] else n for n in names]
        replace_node(
            g,
            node,
            [
                helper.make_node("Reshape", [tensors[0], g.const("shape", np.array([-1, channels], np.int64))], [flat]),
                helper.make_node(node.op_type, operands, [result]),
                helper.make_node(
                    "Reshape", [result, g.const("shape", np.array([1, -1, channels], np.int64))], list(node.output)
                ),
            ],
        )


def last_axis_means_as_matmul(g):
    """ReduceMean over the last axis of [1,T,C] becomes a MatMul with a column of 1/C."""
    shapes = g.shapes()
    for node in list(g.nodes):
        if node.op_type != "ReduceMean":
            continue
        shape = shapes[node.input[0]]
        a = attrs(node)
        if list(a.get("axes", [])) not in ([-1], [len(shape) - 1]) or a.get("keepdims", 1) != 1:
            continue
        column = np.full((shape[-1], 1), 1.0 / shape[-1], np.float32)
        replace_node(g, node, [helper.make_node("MatMul", [node.input[0], g.const("mean", column)], list(node.output))])


def split_depthwise_5x5(g):
    """A 5x5 depthwise convolution as the sum of four 3x3 ones over the kernel's quarters.

    Each 3x3 part reads the window shifted by its offset, which asymmetric padding gives at once:
    the padding before is 2 - offset and after is offset, so every part has the original output size.
    """
    for node in list(g.nodes):
        if node.op_type != "Conv":
            continue
        a = attrs(node)
        weight = g.consts[node.input[1]]
        if list(a["kernel_shape"]) != [5, 5] or a.get("group", 1) != weight.shape[0] or weight.shape[1] != 1:
            continue
        if list(a.get("pads", [0] * 4)) != [2, 2, 2, 2] or list(a.get("dilations", [1, 1])) != [1, 1]:
            continue
        parts = []
        for dy in (0, 2):
            for dx in (0, 2):
                part = np.zeros(weight.shape[:2] + (3, 3), np.float32)
                # Row and column 2 are shared by two quarters: the first quarter keeps them.
                y0, x0 = (0 if dy == 0 else 1), (0 if dx == 0 else 1)
                part[:, :, y0:, x0:] = weight[:, :, dy + y0 : dy + 3, dx + x0 : dx + 3]
                inputs = [node.input[0], g.const("dw3", part)]
                if len(node.input) > 2 and not parts:
                    inputs.append(node.input[2])
                out = g.fresh("dw3_out")
                parts.append(
                    helper.make_node(
                        "Conv",
                        inputs,
                        [out],
                        kernel_shape=[3, 3],
                        strides=a.get("strides", [1, 1]),
                        group=a["group"],
                        dilations=[1, 1],
                        pads=[2 - dy, 2 - dx, dy, dx],
                    )
                )
        outs = [p.output[0] for p in parts]
        sum01, sum23 = g.fresh("dw3_sum"), g.fresh("dw3_sum")
        replace_node(
            g,
            node,
            parts
            + [
                helper.make_node("Add", outs[0:2], [sum01]),
                helper.make_node("Add", outs[2:4], [sum23]),
                helper.make_node("Add", [sum01, sum23], list(node.output)),
            ],
        )


def consumers(g):
    users = {}
    for node in g.nodes:
        for name in node.input:
            users.setdefault(name, []).append(node)
    for out in g.model.graph.output:
        users.setdefault(out.name, []).append(None)
    return users


def scalar(g, name):
    value = g.consts.get(name)
    return float(value.reshape(-1)[0]) if value is not None and value.size == 1 else None


def other_input(node, name):
    return node.input[1] if node.input[0] == name else node.input[0]


def conv_params(g, conv):
    weight = g.consts[conv.input[1]].astype(np.float32)
    bias = g.consts[conv.input[2]] if len(conv.input) > 2 else np.zeros(weight.shape[0], np.float32)
    return weight, bias.astype(np.float32)


def set_conv_params(g, conv, weight, bias):
    del conv.input[1:]
    conv.input.extend([g.const("w", weight.astype(np.float32)), g.const("b", bias.astype(np.float32))])


def fold_into_convs(g):
    """Batch norms and scalar scale-and-shift steps folded into the convolutions they touch.

    After a convolution they scale its weights and shift its bias; before convolutions without
    padding a scalar scale and shift of the input does the same from the other side. The result
    is the same function with far fewer element-wise passes over the tensors.
    """
    changed = True
    while changed:
        changed = False
        users = consumers(g)
        for conv in g.nodes:
            if conv.op_type != "Conv":
                continue
            following = users.get(conv.output[0], [])
            if len(following) != 1 or following[0] is None:
                continue
            step = following[0]
            weight, bias = conv_params(g, conv)
            if step.op_type == "BatchNormalization":
                gamma, beta, mean, var = (g.consts[n] for n in step.input[1:5])
                scale = gamma / np.sqrt(var + attrs(step).get("epsilon", 1e-5))
                shift = beta - mean * scale
            elif step.op_type in ("Mul", "Add") and scalar(g, other_input(step, conv.output[0])) is not None:
                value = scalar(g, other_input(step, conv.output[0]))
                scale, shift = (value, 0.0) if step.op_type == "Mul" else (1.0, value)
            else:
                continue
            scale = np.broadcast_to(np.asarray(scale, np.float32), bias.shape)
            set_conv_params(g, conv, weight * scale[:, None, None, None], bias * scale + shift)
            conv.output[0] = step.output[0]
            g.nodes.remove(step)
            changed = True
            break
        if changed:
            continue
        for step in g.nodes:
            if step.op_type not in ("Mul", "Add") or step.output[0] not in users:
                continue
            tensor = [n for n in step.input if n not in g.consts]
            if len(tensor) != 1 or scalar(g, other_input(step, tensor[0])) is None:
                continue
            value = scalar(g, other_input(step, tensor[0]))
            convs = users[step.output[0]]
            if not all(
                c is not None and c.op_type == "Conv" and c.input[0] == step.output[0]
                and not any(attrs(c).get("pads", [0])) for c in convs
            ):
                continue
            for conv in convs:
                weight, bias = conv_params(g, conv)
                if step.op_type == "Mul":
                    set_conv_params(g, conv, weight * value, bias)
                else:
                    set_conv_params(g, conv, weight, bias + value * weight.sum(axis=(1, 2, 3)))
                conv.input[0] = tensor[0]
            g.nodes.remove(step)
            changed = True
            break


def fuse_activations(g):
    """x * clip(x + 3, 0, 6) / 6 as one HardSwish, x * sigmoid(x) as one Swish (OpenCV layers)."""
    users = consumers(g)
    for node in list(g.nodes):
        if node.op_type == "Mul" and scalar(g, node.input[1]) == 1.0 or (
            node.op_type == "Mul" and scalar(g, node.input[0]) == 1.0
        ):
            source = other_input(node, node.input[1] if scalar(g, node.input[1]) == 1.0 else node.input[0])
            for user in users.get(node.output[0], []):
                if user is not None:
                    for i, name in enumerate(user.input):
                        if name == node.output[0]:
                            user.input[i] = source
            if None not in users.get(node.output[0], []):
                g.nodes.remove(node)
    users = consumers(g)
    producer = {node.output[0]: node for node in g.nodes}
    for div in list(g.nodes):
        if div.op_type != "Div" or scalar(g, div.input[1]) != 6.0:
            continue
        mul = producer.get(div.input[0])
        if mul is None or mul.op_type != "Mul":
            continue
        for clip_name in mul.input:
            clip = producer.get(clip_name)
            if clip is None or clip.op_type != "Clip":
                continue
            bounds = attrs(clip)
            add = producer.get(clip.input[0])
            x = other_input(mul, clip_name)
            if (bounds.get("min"), bounds.get("max")) != (0.0, 6.0) or add is None or add.op_type != "Add":
                continue
            if x not in add.input or scalar(g, other_input(add, x)) != 3.0:
                continue
            if any(len(users.get(n, [])) != 1 for n in (add.output[0], clip.output[0], mul.output[0])):
                continue
            for dead in (add, clip, mul):
                g.nodes.remove(dead)
            replace_node(g, div, [helper.make_node("HardSwish", [x], list(div.output))])
            break
    users = consumers(g)
    producer = {node.output[0]: node for node in g.nodes}
    for mul in list(g.nodes):
        if mul.op_type != "Mul":
            continue
        for sig_name in mul.input:
            sig = producer.get(sig_name)
            x = other_input(mul, sig_name)
            if sig is None or sig.op_type != "Sigmoid" or sig.input[0] != x or len(users[sig_name]) != 1:
                continue
            g.nodes.remove(sig)
            replace_node(g, mul, [helper.make_node("Swish", [x], list(mul.output))])
            break


def optimise(g):
    fold_into_convs(g)
    fuse_activations(g)
    fold_into_convs(g)


def rewrite_det(path):
    model = onnx.load(path)
    set_input_shape(model, [1, 3, "height", "width"])
    g = Graph(model)
    clip_bounds_to_attributes(g)
    optimise(g)
    split_depthwise_5x5(g)
    return g.to_model()


def rec_at_width(path, width):
    model = onnx.load(path)
    set_input_shape(model, [1, 3, REC_HEIGHT, width])
    g = Graph(model)
    fold_constants(g)
    clip_bounds_to_attributes(g)
    concrete_reshape_targets(g)
    squeezes_as_reshapes(g)
    return g


def drop_final_softmax(g):
    """The reader needs the best class per step and its probability only: the softmax over all
    6625 classes at every step is left to it (a sizeable share of the recognition time)."""
    output = g.model.graph.output[0]
    last = next(node for node in g.nodes if node.output[0] == output.name)
    if last.op_type == "Softmax":
        g.nodes.remove(last)
        output.name = last.input[0]


def rewrite_rec(path):
    first, second = (rec_at_width(path, w) for w in REC_PROBE_WIDTHS)
    for node, other in zip(first.nodes, second.nodes):
        if node.op_type != "Reshape":
            continue
        a, b = first.consts[node.input[1]], second.consts[other.input[1]]
        if not np.array_equal(a, b):
            first.consts[node.input[1]] = np.where(a == b, a, -1).astype(np.int64)
    g = first
    flatten_channel_broadcasts(g)
    last_axis_means_as_matmul(g)
    optimise(g)
    split_depthwise_5x5(g)
    drop_final_softmax(g)
    model = g.to_model()
    set_input_shape(model, [1, 3, REC_HEIGHT, REC_PROBE_WIDTHS[0]])
    return model


def main(argv):
    if len(argv) != 3:
        sys.exit(__doc__)
    source, out = argv[1], argv[2]
    os.makedirs(out, exist_ok=True)
    for name, rewrite, target in ((DET_NAME, rewrite_det, "det.onnx"), (REC_NAME, rewrite_rec, "rec.onnx")):
        model = rewrite(os.path.join(source, name))
        onnx.save(model, os.path.join(out, target) + ".tmp")
        os.replace(os.path.join(out, target) + ".tmp", os.path.join(out, target))
    with open(os.path.join(source, KEYS_NAME), encoding="utf-8") as src:
        keys = src.read()
    with open(os.path.join(out, "keys.txt"), "w", encoding="utf-8") as dst:
        dst.write(keys)


if __name__ == "__main__":
    main(sys.argv)
