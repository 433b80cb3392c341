// The engine function of the upload service: the local engine `ocr` beside the executable.
#pragma once

#include "utils/server/upload_routes.h"

namespace vextral {

EngineFn local_engine();

}  // namespace vextral
