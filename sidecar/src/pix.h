// Owning handles for leptonica objects.
#pragma once

#include <leptonica/allheaders.h>

#include <memory>

namespace ocr {

// Each deleter passes the address of its own copy of the pointer, as leptonica's destroy functions
// take a pointer to a pointer and null it.
struct PixDeleter {
  void operator()(Pix* pix) const { pixDestroy(&pix); }
};
using PixPtr = std::unique_ptr<Pix, PixDeleter>;

struct BoxaDeleter {
  void operator()(Boxa* boxa) const { boxaDestroy(&boxa); }
};
using BoxaPtr = std::unique_ptr<Boxa, BoxaDeleter>;

struct BoxDeleter {
  void operator()(Box* box) const { boxDestroy(&box); }
};
using BoxPtr = std::unique_ptr<Box, BoxDeleter>;

// A null handle is never passed to a deleter by unique_ptr.
struct PixaDeleter {
  void operator()(Pixa* pixa) const { pixaDestroy(&pixa); }
};
using PixaPtr = std::unique_ptr<Pixa, PixaDeleter>;

}  // namespace ocr
