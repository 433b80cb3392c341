// HTTP routes of the stand-in: the vendor's cloud service under /api/ (with the test controls
// under /standin/) and the recognition engines.
#pragma once

#include <httplib.h>

#include "standin_state.h"

namespace standin {

void register_cloud_routes(httplib::Server& http, StandInState& state);
void register_engine_routes(httplib::Server& http, StandInState& state);

// "data:<type>;base64,<text>" with the type sniffed from the leading bytes of the picture.
std::string data_url_of(const std::string& base64);

}  // namespace standin
