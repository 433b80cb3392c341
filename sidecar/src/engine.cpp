#include "engine.h"

#include <algorithm>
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
#include "prepare.h"
#include "table_reader.h"
#include "tesseract_recognizer.h"

namespace ocr {
namespace {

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
  }

  // Back to the picture's own pixels.
  for (auto& line : lines) {
    prepared.to_picture(line.left, line.top, line.width, line.height);
    if (plan.has_chinese()) line.text = repair_chinese_punctuation(line.text);
  }
  return render_document(lines, image.width, image.height);
}

}  // namespace ocr
