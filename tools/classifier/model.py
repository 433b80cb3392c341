"""The classifier network: a small depthwise-separable convolutional network.

Stride-2 convolutions pad like TensorFlow's "SAME" (nothing on the top and left, the rest on the
bottom and right), so that the exported graph can use "SAME" padding and give the same numbers.
"""
import torch
from torch import nn
import torch.nn.functional as F

LABELS = ["barcode", "idcardbg", "idcardfg", "latex", "qrcode", "table", "text"]
INPUT_SIZE = 224

# (output channels, stride) of each depthwise-separable block after the stem.
BLOCKS = [(32, 2), (32, 1), (64, 2), (64, 1), (128, 2), (128, 1), (128, 1), (256, 2), (256, 1)]
STEM_CHANNELS = 16


def same_padding(size, kernel, stride):
    """TensorFlow's SAME padding as (before, after) for one dimension."""
    out = -(-size // stride)
    total = max((out - 1) * stride + kernel - size, 0)
    return total // 2, total - total // 2


class ConvBn(nn.Module):
    """Convolution without bias, batch normalisation and ReLU6; groups=channels makes it depthwise."""

    def __init__(self, cin, cout, kernel, stride, groups=1):
        super().__init__()
        self.kernel, self.stride = kernel, stride
        self.conv = nn.Conv2d(cin, cout, kernel, stride, padding=0, groups=groups, bias=False)
        self.bn = nn.BatchNorm2d(cout)

    def forward(self, x):
        if self.kernel > 1:
            top, bottom = same_padding(x.shape[2], self.kernel, self.stride)
            left, right = same_padding(x.shape[3], self.kernel, self.stride)
            x = F.pad(x, (left, right, top, bottom))
        return F.relu6(self.bn(self.conv(x)))


class Classifier(nn.Module):
    def __init__(self):
        super().__init__()
        layers = [ConvBn(3, STEM_CHANNELS, 3, 2)]
        cin = STEM_CHANNELS
        for cout, stride in BLOCKS:
            layers.append(ConvBn(cin, cin, 3, stride, groups=cin))
            layers.append(ConvBn(cin, cout, 1, 1))
            cin = cout
        self.features = nn.Sequential(*layers)
        self.dense = nn.Linear(cin, len(LABELS))

    def forward(self, x):
        """x: [batch, 3, 224, 224] in -1..1; returns logits (softmax is applied by the export)."""
        return self.dense(self.features(x).mean(dim=(2, 3)))
