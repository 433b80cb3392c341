/*
 * Supplies the fixed help text, the version line and the hint printed after a command-line
 * mistake. The help body is one raw string literal returned unchanged, so --help prints exactly
 * what the manual page is built from. Its "Usage:" lines and the section names ending in a colon
 * carry that layout. Only version_text adds build-time data, the version from the build
 * configuration. Each of the three texts ends in a newline, so a caller can print any of them as
 * is without adding one.
 */
#include "main/usage.h"

#include "build_config.h"

namespace vextral {
namespace {

// Laid out for help2man: "Usage:" lines, then sections whose names end with a colon.
constexpr const char* kUsageBody = R"usage(Usage: vextral-desktop [--hidden | --capture | --show]
  or:  vextral-desktop --ocr [--lang LANGUAGES] [--quick] [--format json|text] PICTURE...
  or:  vextral-desktop --ocr [--lang LANGUAGES] --table FILE|- PICTURE
  or:  vextral-desktop --serve [--addr ADDRESS] [--port PORT]
Recognise text in screenshots, pictures and PDF files.

Without --ocr or --serve the desktop application starts: a tray icon, the main window and the
global shortcuts. Only one copy runs per user; starting another one changes nothing.

Desktop options:
  --hidden            start with only the tray icon (autostart uses this)
  --capture           start a screen capture in the running copy, or start a copy that
                      captures; bind it to a key in the desktop's keyboard settings
  --show              show the running copy's main window
  --automation        allow WebDriver to control the windows (end-to-end tests only)

Recognition without a display:
  --ocr               recognise each PICTURE with the local engine and print the results in
                      order; '-' reads one picture from standard input
  --lang LANGUAGES    the engine's language list, comma-separated: zh-Hans,zh-Hant,en-US (the
                      default), en-US, fr-FR, de-DE, it-IT, es-ES or pt-BR
  --quick             keep every recognised line on a line of its own (no paragraphs)
  --format FORMAT     json (the default): the result object of the local service, one line per
                      picture, 'null' for a picture that failed; text: the recognised text
                      exactly as the quick window copies it, under a '==> PICTURE <==' header
                      when there are several pictures
  --table FILE        read the PICTURE as a table and write it to FILE as an .xlsx workbook
                      (spanning cells merged); with FILE '-', print it as CSV instead (fields
                      quoted as RFC 4180 asks, one line per row); a picture without a table
                      gives one row per line of text
  --serve             run only the local HTTP recognition service, until SIGINT or SIGTERM
  --addr ADDRESS      the address to listen on (default: the settings, else 0.0.0.0)
  --port PORT         the port to listen on (default: the settings, else 8888)

General options:
  -h, --help          print this text and exit
  --version           print the version and exit

Exit status:
  0 on success, 1 when something failed (for --ocr: at least one picture), 2 for a mistake in
  the command line.

Environment:
  VEXTRAL_SCREENSHOT_CMD
                      the screenshot tool to run instead of the desktop portal, a command line
                      to which the file path is added as the last argument
  VEXTRAL_OCR_PATH    the recognition engine to run instead of the installed one
  VEXTRAL_OCR_NETWORKS
                      'off' makes the engine read Chinese with Tesseract alone
  TESSDATA_PREFIX     the folder of Tesseract's language data
  XDG_DATA_HOME, XDG_STATE_HOME, XDG_CACHE_HOME, XDG_CONFIG_HOME
                      where the files below live (defaults: ~/.local/share, ~/.local/state,
                      ~/.cache, ~/.config)

Files:
  $XDG_DATA_HOME/com.quorv.vextralmac/settings.json
                      the settings
  $XDG_DATA_HOME/com.quorv.vextralmac/appid
                      the installation identifier
  $XDG_STATE_HOME/com.quorv.vextralmac/VextralDesktop.log
                      the log
  $XDG_CACHE_HOME/locks/com.quorv.vextral
                      the single-instance lock
  $XDG_CONFIG_HOME/autostart/vextral-desktop.desktop
                      present while starting at login is switched on

Examples:
  The text of a scanned page, as the quick window would copy it:
    vextral-desktop --ocr --format text --lang en-US scan.png

  A screenshot piped in, on a Wayland desktop with grim and slurp:
    grim -g "$(slurp)" - | vextral-desktop --ocr --format text -

  A picture of a table as a workbook, and as CSV:
    vextral-desktop --ocr --lang en-US --table prices.xlsx prices.png
    vextral-desktop --ocr --lang en-US --table - prices.png

  The local service, asked by another program:
    curl -s -F image=@shot.png -F lang=en-US http://127.0.0.1:8888/ocr
)usage";

}  // namespace

std::string usage_text() {
  // Returned as is: any edit to kUsageBody changes both the --help output and the manual page
  // built from it. The first lines must therefore stay "Usage:" and "or:" lines, and every section
  // name must keep its trailing colon.
  return kUsageBody;
}

std::string version_text() {
  // The program name comes first and the package name follows in parentheses, then the version.
  // Example: with a version of 1.2.3 the output is "vextral-desktop (Vextral Desktop) 1.2.3" and a
  // newline.
  return std::string("vextral-desktop (Vextral Desktop) ") + config::kVersion + "\n";
}

std::string usage_hint() {
  // A fixed text that names the help option spelled out in kUsageBody; it is meant to follow the
  // caller's own error line.
  return "Try 'vextral-desktop --help' for more information.\n";
}

}  // namespace vextral
