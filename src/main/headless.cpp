/*
 * Runs the two display-less modes. serve() lays --addr and --port over the stored service
 * settings, blocks the stop signals, starts the upload server and sleeps in sigwait until a stop
 * signal arrives. run_ocr() reads each picture from a file or from standard input, within
 * kMaxPictureBytes. It recognises several pictures at once on std::async tasks and prints the
 * outcomes strictly in command-line order: one JSON line per picture, or composed text with
 * headers when there are several. --table instead sends a single picture through table recognition
 * and writes CSV or a workbook.
 */
#include "main/headless.h"

#include <signal.h>

#include <algorithm>
#include <charconv>
#include <cstdio>
#include <deque>
#include <filesystem>
#include <future>
#include <iostream>
#include <optional>
#include <string>
#include <thread>

#include <spdlog/sinks/stdout_color_sinks.h>
#include <spdlog/spdlog.h>

#include "states/app_context.h"
#include "utils/engine/default_languages.h"
#include "utils/files/atomic_file.h"
#include "utils/files/files.h"
#include "utils/files/paths.h"
#include "utils/server/ip_address.h"
#include "utils/server/local_engine.h"
#include "utils/server/server.h"
#include "utils/table/local_table.h"
#include "utils/table/table_csv.h"
#include "utils/table/workbook_writer.h"

namespace vextral {
namespace {

// Returns 2 for an address or port that does not parse, 1 when the server cannot listen, and 0
// after a stop signal.
int serve(const CommandLine& o) {
  AppContext app;
  app.data_dir = app_data_dir();
  // Defaults from the desktop's own settings; the switch is not consulted, serving was asked for.
  ServeConfig config = read_serve_config(app);
  IpAddress addr = config.addr;
  std::uint64_t port = config.port;
  if (o.addr) {
    auto parsed = IpAddress::parse(*o.addr);
    if (!parsed) {
      std::fprintf(stderr, "vextral-desktop: not an IP address: %s\n", o.addr->c_str());
      return 2;
    }
    addr = *parsed;
  }
  if (o.port) {
    auto parsed = parse_port(*o.port);
    if (!parsed) {
      std::fprintf(stderr, "vextral-desktop: not a port number: %s\n", o.port->c_str());
      return 2;
    }
    port = *parsed;
  }

  // Block the stop signals before any thread starts, so that every thread inherits the mask
  // and only sigwait below receives them.
  sigset_t stop_signals;
  sigemptyset(&stop_signals);
  sigaddset(&stop_signals, SIGINT);
  sigaddset(&stop_signals, SIGTERM);
  sigaddset(&stop_signals, SIGHUP);
  // SIGHUP is in the set too, so it ends the service through the same stop path rather than by its
  // default action of terminating the process.
  pthread_sigmask(SIG_BLOCK, &stop_signals, nullptr);

  Server server(local_engine());
  server.launch(port, addr);
  if (!server.running()) {
    std::fprintf(stderr, "vextral-desktop: cannot listen on %s port %u\n", addr.to_string().c_str(),
                 static_cast<unsigned>(port & 0xFFFF));
    return 1;
  }
  int signal_number = 0;
  // This thread does nothing more until one of the three signals is pending; the signal number is
  // only logged.
  sigwait(&stop_signals, &signal_number);
  spdlog::info("upload service stopping on signal {}", signal_number);
  server.stop();
  return 0;
}

std::string too_large() {
  return "larger than " + std::to_string(kMaxPictureBytes / (1024 * 1024)) + " MiB";
}

Result<std::string> read_stream(std::istream& in) {
  std::string bytes;
  char chunk[64 * 1024];
  // read() fails on the last partial chunk, but gcount() still holds its length, so those bytes
  // are appended before the loop ends; the limit is checked after every chunk, so an endless pipe
  // stops just past 64 MiB.
  while (in.read(chunk, sizeof chunk) || in.gcount() > 0) {
    bytes.append(chunk, static_cast<size_t>(in.gcount()));
    if (bytes.size() > kMaxPictureBytes) return make_error(too_large());
  }
  // bad() tells a real read error from the ordinary end of input, which sets only eof and fail.
  if (in.bad()) return make_error("cannot read standard input");
  return bytes;
}

Result<std::string> read_picture(const std::string& name, std::istream& in) {
  if (name == "-") return read_stream(in);
  std::error_code error;
  auto size = std::filesystem::file_size(name, error);
  // The size check only refuses early: when file_size fails (for a pipe or a missing file), the
  // read is still tried and the error comes from read_file_raw.
  if (!error && size > kMaxPictureBytes) return make_error(too_large());
  return read_file_raw(name);
}

// What one picture gives: the engine's document (text format) or the service's result object.
struct Outcome {
  // engine_output is set only for --format text and result only for JSON; when neither is set,
  // error says why.
  std::optional<std::string> engine_output;
  std::optional<nlohmann::ordered_json> result;
  std::string error;
};

Outcome recognise_picture(const std::string& name, const CommandLine& line, const EngineFn& engine,
                          std::istream& in) {
  Outcome outcome;
  auto bytes = read_picture(name, in);
  if (!bytes) {
    outcome.error = bytes.error();
    return outcome;
  }
  if (bytes->empty()) {
    outcome.error = "empty file";
    return outcome;
  }
  std::string lang = line.lang.value_or(kDefaultLanguages);
  // Text mode returns the raw engine document so that run_ocr composes it on its own thread; only
  // the JSON path honours --quick here.
  if (line.format == OcrFormat::text) {
    auto output = engine(lang, vec_to_dataurl(*bytes), EngineJob{});
    if (output)
      outcome.engine_output = std::move(*output);
    else
      outcome.error = output.error();
    return outcome;
  }
  Upload upload;
  upload.image = std::move(*bytes);
  upload.lang = lang;
  upload.quick = line.quick;
  auto result = recognise(engine, upload);
  if (result)
    outcome.result = std::move(*result);
  else
    outcome.error = result.error();
  return outcome;
}

std::string display_name(const std::string& picture) {
  return picture == "-" ? "standard input" : picture;
}

// --table: the one picture's table as a workbook file, or as CSV on `out`.
int run_table(const CommandLine& line, const EngineFn& engine, std::istream& in, std::ostream& out,
              std::ostream& err) {
  // The parser guarantees exactly one picture when --table is given.
  const std::string& name = line.pictures.front();
  auto fail = [&](const std::string& message) {
    err << "vextral-desktop: " << message << '\n';
    return 1;
  };
  auto bytes = read_picture(name, in);
  if (!bytes) return fail(display_name(name) + ": " + bytes.error());
  if (bytes->empty()) return fail(display_name(name) + ": empty file");
  auto grid =
      recognise_table(engine, line.lang.value_or(kDefaultLanguages), vec_to_dataurl(*bytes));
  if (!grid) return fail(display_name(name) + ": " + grid.error());

  // A table name of "-" means CSV on `out`; any other name is replaced atomically with the
  // workbook.
  if (*line.table == "-") {
    out << table_to_csv(*grid);
    out.flush();
    return out.good() ? 0 : fail("cannot write the results");
  }
  auto workbook = table_to_workbook(*grid);
  if (!workbook) return fail(workbook.error());
  auto written = replace_file(*line.table, *workbook, std::nullopt);
  if (!written) return fail("cannot write " + *line.table + ": " + written.error());
  return 0;
}

}  // namespace

int run_ocr(const CommandLine& line, const EngineFn& engine, const TextComposer& composer,
            std::istream& in, std::ostream& out, std::ostream& err) {
  if (line.table) return run_table(line, engine, in, out, err);
  // Checked before any picture is read, so a build without a composer fails once with status 2
  // rather than once per picture.
  if (line.format == OcrFormat::text && !composer) {
    err << "vextral-desktop: --format text needs the desktop build (it composes with the pages)\n";
    return 2;
  }
  // Several engines run at once (the engine runner bounds them by the cores); results are
  // printed in the order of the pictures, and text is composed on this thread only.
  const size_t in_flight = std::max(2u, std::thread::hardware_concurrency());
  std::deque<std::future<Outcome>> pending;
  size_t next = 0, printed = 0;
  bool all_ok = true, any_text = false;
  const bool headers = line.format == OcrFormat::text && line.pictures.size() > 1;
  // Each turn tops the queue up to in_flight tasks, then waits for the oldest. With 3 pictures and
  // in_flight 2, pictures 0 and 1 start, 0 is printed, 2 starts, then 1 and 2 are printed, so the
  // output order never depends on which engine finishes first.
  while (printed < line.pictures.size()) {
    while (next < line.pictures.size() && pending.size() < in_flight) {
      const std::string& name = line.pictures[next++];
      // The task copies the name but refers to line, engine and in; every future is drained before
      // run_ocr returns, and the parser allows only one "-", so at most one task reads `in`.
      pending.push_back(std::async(std::launch::async, [&line, &engine, &in, name] {
        return recognise_picture(name, line, engine, in);
      }));
    }
    Outcome outcome = pending.front().get();
    pending.pop_front();
    const std::string& name = line.pictures[printed++];

    std::optional<std::string> text;
    if (outcome.engine_output) {
      // Composition runs on this thread; its failure turns the picture into an error just as an
      // engine failure does. Composing is the opposite of --quick.
      auto composed = composer(*outcome.engine_output, !line.quick);
      if (composed)
        text = std::move(*composed);
      else
        outcome.error = composed.error();
    }
    if (outcome.result) {
      out << outcome.result->dump(-1, ' ', false, nlohmann::ordered_json::error_handler_t::replace)
          << '\n';
    } else if (text) {
      // Every header but the first has a blank line before it; an empty text prints its header
      // alone.
      if (headers) out << (any_text ? "\n" : "") << "==> " << name << " <==\n";
      any_text = true;
      if (!text->empty()) out << *text << '\n';
    } else {
      all_ok = false;
      err << "vextral-desktop: " << display_name(name) << ": " << outcome.error << '\n';
      // A failed picture still takes one line in JSON mode, so line n of the output always belongs
      // to picture n.
      if (line.format == OcrFormat::json) out << "null\n";  // one line per picture, in order
    }
    // Each result appears as soon as it is printed; a write failure is checked only once, after
    // the last picture.
    out.flush();
  }
  if (!out.good()) {
    err << "vextral-desktop: cannot write the results\n";
    return 1;
  }
  return all_ok ? 0 : 1;
}

int run_headless(const CommandLine& line, const TextComposer& composer) {
  // Standard output carries the results of --ocr; the log goes to standard error.
  spdlog::set_default_logger(spdlog::stderr_color_mt("headless"));
  if (line.mode == RunMode::serve) return serve(line);
  std::ios::sync_with_stdio(false);
  return run_ocr(line, local_engine(), composer, std::cin, std::cout, std::cerr);
}

}  // namespace vextral
