// The engine's command line: "-l LANGS -d IMAGE [--table]", where IMAGE is a data URL or "-" for a
// data URL on standard input (a large picture does not fit in one program argument).
#pragma once

#include <string>
#include <vector>

namespace ocr {

struct Arguments {
  std::string languages;
  std::string image;   // the data URL, or "-" to read it from standard input
  bool table = false;  // "--table": find the table in the picture and read it cell by cell
};

// Sets the switch named `name` ("table") and returns true, or returns false for a name the engine
// does not know. The command line and any other carrier of per-request options go through here.
bool set_switch(Arguments& arguments, const std::string& name);

// Throws EngineError with a usage text when the arguments do not fit.
Arguments parse_arguments(const std::vector<std::string>& args);

}  // namespace ocr
