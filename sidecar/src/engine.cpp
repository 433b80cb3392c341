#include "engine.h"

#include <algorithm>
#include <cctype>
#include <cmath>
#include <optional>

#include "arguments.h"
#include "data_url.h"
#include "document.h"
#include "engine_error.h"
#include "image.h"
#include "languages.h"
#include "line_text.h"
#include "network_recognition.h"
#include "pix_mat.h"
#include "prepare.h"
#include "table_reader.h"
#include "table_rules.h"
#include "tesseract_recognizer.h"

namespace ocr {
namespace {

// A reading with fewer characters than one for every this many glyph shapes missed text.
constexpr size_t kMinReadPerGlyph = 3;

void scale_box(TextLine& line, float scale) {
  line.left = static_cast<int>(std::floor(line.left * scale));
  line.top = static_cast<int>(std::floor(line.top * scale));
  line.width = static_cast<int>(std::ceil(line.width * scale));
  line.height = static_cast<int>(std::ceil(line.height * scale));
}

// The networks' lines with Tesseract's reading of the same boxes merged in, character by character.
std::vector<TextLine> merge_readings(const NetworkReading& network,
                                     std::vector<TextLine> tesseract) {
  for (size_t i = 0; i < tesseract.size(); ++i) {
    const TextLine& own = network.lines[i];
    TextLine& line = tesseract[i];
    if (line.text.empty()) {
      line.text = own.text;
      line.confidence = own.confidence;
    } else {
      line.text = merge_line_readings(own.text, line.text, network.known);
      // The merge keeps what each reader reads best: the surer reading speaks for the line.
      line.confidence = std::max(line.confidence, own.confidence);
    }
  }
  return tesseract;
}

// Characters read, white space aside (UTF-8 lead bytes).
size_t characters(const std::vector<TextLine>& lines) {
  size_t count = 0;
  for (const auto& line : lines) {
    for (unsigned char c : line.text) count += (c & 0xC0) != 0x80 && !std::isspace(c);
  }
  return count;
}

// How much of a reading is trusted: its characters weighted by their lines' confidence.
double sure_characters(const std::vector<TextLine>& lines) {
  double sum = 0;
  for (const auto& line : lines) sum += line.confidence * static_cast<double>(characters({line}));
  return sum;
}

// Tesseract reads a scan from its own global threshold and the grey picture, and on some scans of
// grey paper with sensor noise (a ruled table above all, whose boxes its page layout takes for
// pictures) it reads nothing or noise. A reading with fewer characters than a third of the glyph
// shapes on the page is read again from the page with its rules painted out and thresholded by
// the shade around each pixel, and the surer reading kept. Scans read well, screenshots and
// documents of other kinds never pay for the second pass.
std::vector<TextLine> reread_missed_scan(TesseractRecognizer& recognizer, Pix* page,
                                         std::vector<TextLine> lines) {
  const int text_height = estimate_text_height(page);
  if (text_height <= 0) return lines;
  cv::Mat grey = to_mat(page);
  PixPtr clean = to_pix(without_rules(grey, find_rules(grey, text_height)));
  PixPtr binary = clean ? threshold_locally(clean.get(), text_height) : nullptr;
  if (!binary) return lines;
  const size_t glyphs = static_cast<size_t>(count_glyph_shapes(binary.get(), text_height));
  if (characters(lines) * kMinReadPerGlyph >= glyphs) return lines;
  auto again = recognizer.recognize(binary.get());
  return sure_characters(again) > sure_characters(lines) ? again : lines;
}

}  // namespace

std::string run_engine(const std::vector<std::string>& args,
                       const std::function<std::string()>& read_stdin) {
  Arguments arguments = parse_arguments(args);
  LanguagePlan plan = plan_languages(arguments.languages);
  std::string data_dir = tessdata_dir();
  check_installed(plan, data_dir);

  DecodedImage image =
      decode_image(decode_data_url(arguments.image == "-" ? read_stdin() : arguments.image).bytes);
  if (arguments.table) return recognize_table(plan, data_dir, image);

  // Lists led by Simplified Chinese are read by the text networks (far fewer errors on Chinese).
  std::optional<NetworkReading> network;
  if (networks_read(plan)) {
    if (auto reading = recognize_with_networks(image, network_model_dir())) {
      std::string text;
      for (const auto& line : reading->lines) text += line.text;
      // The networks know few Traditional characters and drop the others: a picture they read as
      // Traditional has the lines they found read again by Tesseract's Traditional data when the
      // list names that script, and the two readings merged.
      if (plan.fallback && mostly_traditional(text)) {
        plan = plan.other_script_first();
        network = std::move(reading);
      } else {
        // The networks read most punctuation right but not all: a comma or colon after a Chinese
        // character may come back in its ASCII form. Full-width marks pass the repair unchanged.
        for (auto& line : reading->lines) line.text = repair_chinese_punctuation(line.text);
        return render_document(reading->lines, image.width, image.height);
      }
    }
  }

  // The networks' boxes are read again on the prepared picture: its geometry must stay.
  PreparedPicture prepared = prepare_picture(image.grey.get(), network.has_value());
  const float scale = prepared.scale;

  TesseractRecognizer recognizer(plan, data_dir);
  std::vector<TextLine> lines;
  if (network) {
    std::vector<TextLine> boxes = network->lines;
    for (auto& line : boxes) scale_box(line, scale);
    lines = merge_readings(*network, recognizer.read_lines(prepared.pix.get(), std::move(boxes)));
  } else {
    lines = recognizer.recognize(prepared.pix.get());
    if (prepared.kind == PictureKind::kScan) {
      lines = reread_missed_scan(recognizer, prepared.pix.get(), std::move(lines));
    }
  }

  // Back to the picture's own pixels.
  for (auto& line : lines) {
    prepared.to_picture(line.left, line.top, line.width, line.height);
    if (plan.has_chinese()) line.text = repair_chinese_punctuation(line.text);
  }
  return render_document(lines, image.width, image.height);
}

}  // namespace ocr
