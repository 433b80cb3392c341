/*
 * Parses the command line in one pass against the fixed option table, then checks how the options
 * combine. Each option fills a CommandLine field, and the first option of each mode is remembered
 * for error messages. Help and version are settled before any combination rule. Positional words
 * become pictures only under --ocr.
 */
#include "main/command_line.h"

#include <algorithm>
#include <string_view>

namespace vextral {
namespace {

// Which mode an option belongs to, so that options of two modes are not silently mixed.
enum class Owner { any, desktop, serve, ocr };

struct OptionSpec {
  std::string_view name;
  bool takes_value;
  Owner owner;
};

constexpr OptionSpec kOptions[] = {
    {"--help", false, Owner::any},
    {"-h", false, Owner::any},
    {"--version", false, Owner::any},
    {"--hidden", false, Owner::desktop},
    {"--capture", false, Owner::desktop},
    {"--show", false, Owner::desktop},
    {"--automation", false, Owner::desktop},
    {"--serve", false, Owner::serve},
    {"--addr", true, Owner::serve},
    {"--port", true, Owner::serve},
    {"--ocr", false, Owner::ocr},
    {"--lang", true, Owner::ocr},
    {"--quick", false, Owner::ocr},
    {"--format", true, Owner::ocr},
    {"--table", true, Owner::ocr},
};

// Names must match exactly, with no abbreviations; -h is the only single-dash option, so words
// such as -x or -5 come back null and are refused as unknown.
const OptionSpec* find_option(std::string_view name) {
  for (const auto& spec : kOptions) {
    if (spec.name == name) return &spec;
  }
  return nullptr;
}

std::string quoted(std::string_view text) {
  return "'" + std::string(text) + "'";
}

}  // namespace

Result<CommandLine> parse_command_line(int argc, const char* const* argv) {
  CommandLine line;
  bool help = false, version = false, serve = false, ocr = false;
  std::string first_desktop, first_serve, first_ocr;  // an option of each mode, for messages
  std::vector<std::string> positional;

  for (int i = 1; i < argc; ++i) {
    std::string_view arg = argv[i];
    if (arg == "--") {
      for (++i; i < argc; ++i) positional.emplace_back(argv[i]);
      break;
    }
    // A lone "-" stays positional (standard input for --ocr), like any word that does not start
    // with a dash.
    if (arg.size() < 2 || arg[0] != '-') {  // includes "-", standard input
      positional.emplace_back(arg);
      continue;
    }
    std::string_view name = arg;
    std::optional<std::string> inline_value;
    // Only long options split at '=': `--port=8080` gives the name `--port` and the value `8080`,
    // while `-h=x` is looked up whole and fails as unknown.
    if (auto eq = arg.find('='); eq != std::string_view::npos && arg.starts_with("--")) {
      name = arg.substr(0, eq);
      inline_value = std::string(arg.substr(eq + 1));
    }
    const OptionSpec* spec = find_option(name);
    if (!spec) return make_error("unknown option " + quoted(name));

    std::optional<std::string> value;
    if (spec->takes_value) {
      if (inline_value) {
        value = inline_value;
      } else if (i + 1 < argc) {
        // The next argument is taken whatever it looks like, so `--lang --quick` sets the language
        // to "--quick".
        value = argv[++i];
      } else {
        return make_error("option " + quoted(name) + " needs a value");
      }
    } else if (inline_value) {
      // An inline value on --ocr is pushed at its place among the positional words, so
      // `--ocr=a.png b.png` keeps the order a.png, b.png.
      if (name != "--ocr") return make_error("option " + quoted(name) + " takes no value");
      positional.push_back(*inline_value);  // --ocr=FILE, as --ocr FILE
    }

    // The mode switches are left out of first_serve and first_ocr, so they never count as options
    // that need their own mode; desktop has no switch, so every desktop option counts.
    switch (spec->owner) {
      case Owner::desktop:
        if (first_desktop.empty()) first_desktop = name;
        break;
      case Owner::serve:
        if (first_serve.empty() && name != "--serve") first_serve = name;
        break;
      case Owner::ocr:
        if (first_ocr.empty() && name != "--ocr") first_ocr = name;
        break;
      case Owner::any:
        break;
    }

    if (name == "--help" || name == "-h")
      help = true;
    else if (name == "--version")
      version = true;
    else if (name == "--hidden")
      line.hidden = true;
    else if (name == "--capture")
      line.capture = true;
    else if (name == "--show")
      line.show = true;
    else if (name == "--automation")
      line.automation = true;
    else if (name == "--serve")
      serve = true;
    else if (name == "--addr")
      line.addr = value;
    else if (name == "--port")
      line.port = value;
    else if (name == "--ocr")
      ocr = true;
    else if (name == "--lang")
      line.lang = value;
    else if (name == "--quick")
      line.quick = true;
    else if (name == "--table")
      line.table = value;
    else if (name == "--format") {
      // format_given is set even for `--format json`, so that --table can refuse it; a bad value
      // fails at once, before later options are read.
      line.format_given = true;
      if (*value == "json")
        line.format = OcrFormat::json;
      else if (*value == "text")
        line.format = OcrFormat::text;
      else
        return make_error("unknown format " + quoted(*value) + " (json or text)");
    }
  }

  // Help wins over version, and both win over the combination rules below, so `--help --serve
  // --hidden` still prints the help.
  if (help) {
    line.mode = RunMode::help;
    return line;
  }
  if (version) {
    line.mode = RunMode::version;
    return line;
  }
  if (serve && ocr) return make_error("'--serve' and '--ocr' cannot be combined");
  // For example, `--ocr --hidden a.png` fails with "'--hidden' belongs to the desktop application,
  // not to '--ocr'".
  if ((serve || ocr) && !first_desktop.empty()) {
    return make_error(quoted(first_desktop) + " belongs to the desktop application, not to " +
                      (serve ? "'--serve'" : "'--ocr'"));
  }
  if (!serve && !first_serve.empty()) return make_error(quoted(first_serve) + " needs '--serve'");
  if (!ocr && !first_ocr.empty()) return make_error(quoted(first_ocr) + " needs '--ocr'");
  if (!ocr && !positional.empty())
    return make_error("unexpected argument " + quoted(positional[0]));

  if (serve) line.mode = RunMode::serve;
  if (ocr) {
    if (positional.empty())
      return make_error("'--ocr' needs at least one picture (or - for standard input)");
    if (std::count(positional.begin(), positional.end(), "-") > 1) {
      return make_error("standard input (-) can be read only once");
    }
    // --table writes one picture's table in its own form, so an empty name, --format, --quick and
    // more than one picture are all refused with it.
    if (line.table) {
      if (line.table->empty()) return make_error("'--table' needs a file name, or - for CSV");
      if (line.format_given) return make_error("'--table' and '--format' cannot be combined");
      if (line.quick) return make_error("'--table' and '--quick' cannot be combined");
      if (positional.size() > 1) return make_error("'--table' reads one picture");
    }
    line.mode = RunMode::ocr;
    line.pictures = std::move(positional);
  }
  return line;
}

}  // namespace vextral
