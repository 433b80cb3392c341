// What a picture is, judged from its pixels: the preparation that helps one kind damages another.
#pragma once

#include "pix.h"

namespace ocr {

enum class PictureKind {
  kScreen,    // noise-free pixels: a screenshot or a page rendered by a program
  kTwoLevel,  // black and white only: a fax or a scan thresholded to one bit
  kScan,      // grey or colour with sensor noise or JPEG artefacts, evenly lit paper
  kPhoto,     // noisy and unevenly lit: a page photographed under a lamp
};

// The name used in notes and test messages: "screen", "two-level", "scan", "photo".
const char* kind_name(PictureKind kind);

// The measures the choice rests on, exposed for tests.
struct PictureTraits {
  double flat = 0;            // share of pixels equal to their right neighbour
  double two_values = 0;      // share of pixels holding one of the two commonest values
  int background_spread = 0;  // spread of the paper's brightness across the picture (0..255)
};

PictureTraits measure_picture(Pix* grey);
PictureKind classify_picture(const PictureTraits& traits);
inline PictureKind classify_picture(Pix* grey) {
  return classify_picture(measure_picture(grey));
}

}  // namespace ocr
