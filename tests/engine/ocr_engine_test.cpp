// The engine `ocr` on real pictures (drawn by fixtures/make_fixtures.py), its error contract,
// and the text pieces that need no picture.
#include <gtest/gtest.h>
#include <leptonica/allheaders.h>
#include <openssl/evp.h>

#include <algorithm>
#include <filesystem>
#include <fstream>
#include <nlohmann/json.hpp>
#include <sstream>
#include <unordered_set>

#include "languages.h"
#include "line_text.h"
#include "picture_kind.h"
#include "prepare.h"
#include "utils/engine/engine_runner.h"
#include "utils/engine/warm_engines.h"
#include "utils/text.h"

namespace {

namespace fs = std::filesystem;
using nlohmann::json;
using namespace std::chrono_literals;

const std::string kDefaultLanguages = "zh-Hans,zh-Hant,en-US";

std::string read_file(const fs::path& path) {
  std::ifstream in(path, std::ios::binary);
  return std::string(std::istreambuf_iterator<char>(in), {});
}

std::string fixture(const std::string& name) {
  return read_file(fs::path(FIXTURE_DIR) / name);
}

std::string data_url(const std::string& bytes, const std::string& type = "image/png") {
  std::string encoded(4 * ((bytes.size() + 2) / 3) + 1, '\0');
  int n = EVP_EncodeBlock(reinterpret_cast<unsigned char*>(encoded.data()),
                          reinterpret_cast<const unsigned char*>(bytes.data()),
                          static_cast<int>(bytes.size()));
  encoded.resize(static_cast<size_t>(n));
  return "data:" + type + ";base64," + encoded;
}

struct Outcome {
  int status = -1;
  std::string out;
};

// Runs the engine as built; `env` entries go in front through env(1), standard input optional.
Outcome run_ocr(std::vector<std::string> args, std::vector<std::string> env = {},
                std::optional<std::string> input = std::nullopt) {
  std::vector<std::string> argv = env;
  argv.push_back(OCR_BINARY);
  argv.insert(argv.end(), args.begin(), args.end());
  auto run = vextral::run_engine_process("/usr/bin/env", argv, input, 60s);
  EXPECT_TRUE(run.ok());
  if (!run.ok()) return {};
  EXPECT_FALSE(run->timed_out);
  return {run->exit_code.value_or(-1), run->output};
}

std::u32string code_points(const std::string& text) {
  std::u32string out;
  for (size_t i = 0; i < text.size();) {
    auto c = static_cast<unsigned char>(text[i]);
    int extra = c < 0x80 ? 0 : c < 0xe0 ? 1 : c < 0xf0 ? 2 : 3;
    char32_t cp = extra == 0 ? c : c & (0x3f >> extra);
    for (int k = 1; k <= extra && i + k < text.size(); ++k) cp = (cp << 6) | (text[i + k] & 0x3f);
    i += extra + 1;
    if (cp != U' ' && cp != U'\n') out.push_back(cp);
  }
  return out;
}

// Character error rate, white space ignored.
double error_rate(const std::string& truth, const std::string& read) {
  std::u32string a = code_points(truth), b = code_points(read);
  std::vector<size_t> row(b.size() + 1);
  for (size_t j = 0; j <= b.size(); ++j) row[j] = j;
  for (size_t i = 1; i <= a.size(); ++i) {
    size_t diagonal = row[0];
    row[0] = i;
    for (size_t j = 1; j <= b.size(); ++j) {
      size_t next = std::min({row[j] + 1, row[j - 1] + 1, diagonal + (a[i - 1] != b[j - 1])});
      diagonal = row[j];
      row[j] = next;
    }
  }
  return a.empty() ? 0 : static_cast<double>(row[b.size()]) / a.size();
}

// Checks the document's shape against the picture and returns its lines' text, one per line.
// Lines go top to bottom unless the picture has columns (each is read top to bottom in turn).
std::string checked_text(const std::string& output, int width, int height, bool columns = false) {
  EXPECT_EQ(std::count(output.begin(), output.end(), '\n'), 1) << "one document on one line";
  json doc = json::parse(output);
  EXPECT_EQ(doc["size"], json({{"width", width}, {"height", height}}));
  std::string text;
  int previous_top = -1;
  for (const auto& line : doc["lines"]) {
    EXPECT_TRUE(line["text"].is_string());
    EXPECT_TRUE(line["confidence"].is_number());
    EXPECT_GE(line["confidence"].get<double>(), 0.0);
    EXPECT_LE(line["confidence"].get<double>(), 1.0);
    const auto& box = line["boundingBox"];
    int left = box[0][0], top = box[0][1], w = box[1][0], h = box[1][1];
    EXPECT_TRUE(left >= 0 && top >= 0 && w > 0 && h > 0 && left + w <= width && top + h <= height)
        << box;
    if (!columns) {
      EXPECT_GE(top + h / 2, previous_top) << "lines in reading order, top to bottom";
    }
    previous_top = top;
    text += line["text"].get<std::string>() + "\n";
  }
  return text;
}

struct PictureCase {
  const char* name;  // a PNG fixture; its text is in reading order and compared in that order
  std::string languages;
  std::vector<std::string> env;
  double max_error;
  std::vector<std::string> must_contain;
  std::vector<std::string> must_not_contain;
};

TEST(OcrEngine, ReadsPicturesWithinErrorBudget) {
  const std::vector<std::string> tesseract_only = {"VEXTRAL_OCR_NETWORKS=off"};
  const PictureCase cases[] = {
      {"english", "en-US", {}, 0.03, {"Ctrl+Alt+A"}, {}},
      // Light text on a dark panel and white text on a coloured button are read too.
      {"panels", "en-US", {}, 0.08, {"Apply", "panel"}, {}},
      // The default list reads Simplified text in Simplified characters with Chinese
      // punctuation, by the Tesseract path and as shipped.
      {"simplified", kDefaultLanguages, tesseract_only, 0.12, {"字体", "："}, {"字體", "體"}},
      {"simplified", kDefaultLanguages, {}, 0.12, {"字体"}, {"字體", "體"}},
      // Documents (fixtures/make_documents.py): heavy print thresholded to one bit with salt
      // noise and skew, whose closed bowls were once taken for dark panels and inverted away...
      {"scan_bold_1bit", "fr-FR", {}, 0.1, {"müden Hund", "chien", "gatto"}, {}},
      // ...the same on a clean 300-dpi page with a heading in heavy type...
      {"scan_heading", "en-US", {}, 0.02, {"Offline recognition", "screenshots are prepared"}, {}},
      // ...and a real photograph of a printed page under uneven light (scikit-image's sample).
      {"photographed_page",
       "en-US",
       {},
       0.15,
       {"Region-based segmentation", "unambiguously as either object or background"},
       {}},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(std::string(c.name) + " " + c.languages);
    std::string png = fixture(std::string(c.name) + ".png");
    Pix* pix = pixReadMem(reinterpret_cast<const l_uint8*>(png.data()), png.size());
    ASSERT_NE(pix, nullptr);
    int width = pixGetWidth(pix), height = pixGetHeight(pix);
    pixDestroy(&pix);

    Outcome outcome = run_ocr({"-l", c.languages, "-d", data_url(png)}, c.env);
    ASSERT_EQ(outcome.status, 0) << outcome.out;
    bool columns = std::string(c.name) == "chinese_article";
    std::string text = checked_text(outcome.out, width, height, columns);
    std::string truth = fixture(std::string(c.name) + ".txt");
    EXPECT_LE(error_rate(truth, text), c.max_error) << text;
    for (const auto& s : c.must_contain) EXPECT_NE(text.find(s), std::string::npos) << s;
    for (const auto& s : c.must_not_contain) EXPECT_EQ(text.find(s), std::string::npos) << s;
  }
}

TEST(OcrEngine, ReadsRuledTableScannedOnGreyPaper) {
  // A boxed table on grey paper with sensor noise (fixtures/make_tables.py): Tesseract's own
  // threshold and page layout once read nothing at all from it, while every cell is plain to see.
  const std::string png = fixture("table_ruled_scan.png");
  Outcome outcome = run_ocr({"-l", "en-US", "-d", "-"}, {}, data_url(png));
  ASSERT_EQ(outcome.status, 0) << outcome.out;
  const json doc = json::parse(outcome.out),
             expected = json::parse(fixture("table_ruled_scan.json"));
  std::string text;
  for (const auto& line : doc["lines"]) text += line["text"].get<std::string>() + "\n";
  int cells = 0, found = 0;
  for (const auto& cell : expected["cells"]) {
    const std::string want = cell["text"];
    if (want.empty()) continue;
    ++cells;
    found += text.find(want) != std::string::npos;
  }
  EXPECT_GE(found * 10, cells * 9) << text;
}

TEST(OcrEngine, KeepsStandardErrorForRealErrors) {
  // The recogniser's notes ("Estimating resolution as ...") once reached the error stream on
  // every run. The shell hands the engine's standard error back as the output here.
  auto run = vextral::run_engine_process("/bin/sh",
                                         {"-c", "\"$0\" -l en-US -d - 2>&1 >/dev/null", OCR_BINARY},
                                         data_url(fixture("scan_heading.png")), 60s);
  ASSERT_TRUE(run.ok());
  EXPECT_EQ(run->exit_code.value_or(-1), 0);
  EXPECT_EQ(run->output, "");
}

Pix* read_fixture_pix(const std::string& name) {
  std::string bytes = fixture(name);
  Pix* pix = pixReadMem(reinterpret_cast<const l_uint8*>(bytes.data()), bytes.size());
  Pix* grey = pix ? pixConvertTo8(pix, 0) : nullptr;
  pixDestroy(&pix);
  return grey;
}

TEST(PictureKind, TellsScreensScansAndPhotos) {
  const struct {
    const char* fixture;
    ocr::PictureKind kind;
  } cases[] = {
      {"english.png", ocr::PictureKind::kScreen},
      {"panels.png", ocr::PictureKind::kScreen},
      // A page rendered by a program is as noise-free as a screenshot, and prepared like one.
      {"scan_heading.png", ocr::PictureKind::kScreen},
      {"scan_bold_1bit.png", ocr::PictureKind::kTwoLevel},
      {"scan_grey.jpg", ocr::PictureKind::kScan},
      {"photographed_page.png", ocr::PictureKind::kPhoto},
  };
  for (const auto& c : cases) {
    Pix* grey = read_fixture_pix(c.fixture);
    ASSERT_NE(grey, nullptr) << c.fixture;
    EXPECT_STREQ(ocr::kind_name(ocr::classify_picture(grey)), ocr::kind_name(c.kind)) << c.fixture;
    pixDestroy(&grey);
  }

  // Screenshots reach the engine from the quick window as JPEG of quality 0.6: still screens.
  for (const char* name : {"english.png", "panels.png"}) {
    Pix* grey = read_fixture_pix(name);
    ASSERT_NE(grey, nullptr);
    l_uint8* bytes = nullptr;
    size_t size = 0;
    ASSERT_EQ(pixWriteMemJpeg(&bytes, &size, grey, 60, 0), 0);
    Pix* jpeg = pixReadMem(bytes, size);
    lept_free(bytes);
    ASSERT_NE(jpeg, nullptr);
    EXPECT_EQ(ocr::classify_picture(jpeg), ocr::PictureKind::kScreen) << name << " as JPEG";
    pixDestroy(&jpeg);
    pixDestroy(&grey);
  }
}

TEST(PreparedPicture, BoxesOfATurnedPictureLandOnTheirText) {
  // A dark dot on a page turned by leptonica as the deskew turns it, found in the turned page and
  // mapped back: it must land where it was drawn (a wrong sign lands it tens of pixels away).
  const int width = 400, height = 200, dot_x = 330, dot_y = 40;
  ocr::PixPtr page(pixCreate(width, height, 8));
  pixSetAll(page.get());
  pixRasterop(page.get(), dot_x - 2, dot_y - 2, 5, 5, PIX_CLR, nullptr, 0, 0);
  for (double degrees : {4.0, -4.0}) {
    SCOPED_TRACE(degrees);
    ocr::PreparedPicture prepared;
    prepared.width = width;
    prepared.height = height;
    prepared.skew = degrees * 3.14159265358979323846 / 180.0;
    ocr::PixPtr turned(pixRotate(page.get(), static_cast<l_float32>(prepared.skew),
                                 L_ROTATE_AREA_MAP, L_BRING_IN_WHITE, 0, 0));
    ASSERT_NE(turned, nullptr);
    // Enlarged as small text is, so that the scale is undone too.
    prepared.scale = 2.0f;
    ocr::PixPtr scaled(pixScaleGrayLI(turned.get(), 2.0f, 2.0f));
    l_uint32 darkest = 255;
    int found_x = -1, found_y = -1;
    for (int y = 0; y < 2 * height; ++y) {
      for (int x = 0; x < 2 * width; ++x) {
        l_uint32 value = 0;
        pixGetPixel(scaled.get(), x, y, &value);
        if (value < darkest) darkest = value, found_x = x, found_y = y;
      }
    }
    int left = found_x, top = found_y, w = 1, h = 1;
    prepared.to_picture(left, top, w, h);
    EXPECT_NEAR(left, dot_x, 3);
    EXPECT_NEAR(top, dot_y, 3);
    EXPECT_LE(w, 2);
    EXPECT_LE(h, 2);
  }
}

TEST(OcrEngine, StandardInputFormGivesTheSameDocument) {
  std::string url = data_url(fixture("english.png"));
  Outcome direct = run_ocr({"-l", "en-US", "-d", url});
  Outcome piped = run_ocr({"-l", "en-US", "-d", "-"}, {}, url + "\n");
  ASSERT_EQ(direct.status, 0) << direct.out;
  EXPECT_EQ(piped.status, 0);
  EXPECT_EQ(piped.out, direct.out);
}

// One serving engine reads pictures of every path (networks, Tesseract in either Chinese script,
// other languages) one after another, failures between them, and gives each exactly the answer of
// an engine started for it alone: nothing of one picture reaches the next.
TEST(OcrEngine, ServingEngineAnswersEachPictureAsAOneShotRun) {
  const std::string english = data_url(fixture("english.png"));
  const std::string simplified = data_url(fixture("simplified.png"));
  const std::string panels = data_url(fixture("panels.png"));
  const struct {
    std::string languages;
    json options;
    std::string picture;
  } requests[] = {
      {kDefaultLanguages, nullptr, simplified},
      {"en-US", nullptr, english},
      {"zh-Hant,zh-Hans,en-US", nullptr, simplified},
      {"en-US", {{"bogus", true}}, english},
      {"xx-YY", nullptr, english},
      {"en-US", nullptr, "data:image/png;base64,@@@@"},
      {"en-US", nullptr, panels},
      {kDefaultLanguages, nullptr, english},
      {kDefaultLanguages, nullptr, simplified},
      {"en-US", nullptr, english},
  };
  vextral::WarmEngines engines(1, 60s);
  for (const auto& r : requests) {
    SCOPED_TRACE(r.languages + " " + r.options.dump() + " " + r.picture.substr(0, 40));
    auto warm = engines.recognize(OCR_BINARY, r.languages, r.options, r.picture, 120s);
    ASSERT_TRUE(warm.ok()) << warm.error();
    std::vector<std::string> args = *vextral::engine_option_arguments(r.options);
    args.insert(args.end(), {"-l", r.languages, "-d", "-"});
    Outcome alone = run_ocr(args, {}, r.picture);
    EXPECT_EQ(warm->exit_code.value_or(-1), alone.status);
    EXPECT_EQ(warm->output, alone.out);
  }
  EXPECT_EQ(engines.count(), 1u) << "a request ended the serving engine";
}

TEST(OcrEngine, DecodesEveryPictureFormat) {
  std::string png = fixture("english.png");
  Pix* pix = pixReadMem(reinterpret_cast<const l_uint8*>(png.data()), png.size());
  ASSERT_NE(pix, nullptr);
  const struct {
    int format;
    const char* type;
  } formats[] = {{IFF_JFIF_JPEG, "image/jpeg"},
                 {IFF_GIF, "image/gif"},
                 {IFF_BMP, "image/bmp"},
                 {IFF_WEBP, "image/webp"},
                 {IFF_TIFF_ZIP, "image/tiff"}};
  std::string truth = fixture("english.txt");
  for (const auto& f : formats) {
    SCOPED_TRACE(f.type);
    l_uint8* bytes = nullptr;
    size_t size = 0;
    // GIF holds a palette image: give it one.
    Pix* source = f.format == IFF_GIF ? pixConvertTo8(pix, 1) : pixClone(pix);
    ASSERT_EQ(pixWriteMem(&bytes, &size, source, f.format), 0);
    pixDestroy(&source);
    std::string encoded(reinterpret_cast<char*>(bytes), size);
    lept_free(bytes);
    // A BMP is too large for one program argument: it goes on standard input like the host does.
    Outcome outcome = run_ocr({"-l", "en-US", "-d", "-"}, {}, data_url(encoded, f.type));
    ASSERT_EQ(outcome.status, 0) << outcome.out;
    EXPECT_LE(error_rate(truth, checked_text(outcome.out, pixGetWidth(pix), pixGetHeight(pix))),
              0.05);
  }
  pixDestroy(&pix);
}

TEST(OcrEngine, FailsWithOneLineMessageAndNoDocument) {
  std::string png = fixture("english.png");
  std::string good = data_url(png);
  const struct {
    std::vector<std::string> args;
    const char* message_part;
  } cases[] = {
      {{"-l", "en-US", "-d", "hello"}, "not a data URL"},
      {{"-l", "en-US", "-d", "data:image/png,rawtext"}, "not Base64"},
      {{"-l", "en-US", "-d", "data:image/png;base64,@@@@"}, "not valid Base64"},
      {{"-l", "en-US", "-d", "data:image/png;base64,iVBORw0KGgo"}, "Base64"},  // no padding
      {{"-l", "en-US", "-d", "data:image/png;base64,"}, "empty"},
      {{"-l", "en-US", "-d", data_url("plain text, not a picture")}, "not supported"},
      {{"-l", "en-US", "-d", data_url(png.substr(0, 200))}, "could not be decoded"},
      {{"-l", "xx-YY", "-d", good}, "\"xx-YY\""},
      {{"-l", " , ", "-d", good}, "no recognition language"},
      {{"-l", "en-US"}, "usage"},
      {{"-d", good, "-l"}, "usage"},
      {{"-l", "en-US", "-d", good, "-x", "1"}, "usage"},
      {{"-l", "en-US", "--tables", "-d", good}, "usage"},
      // A table reading fails as text recognition does.
      {{"-l", "en-US", "--table", "-d", "hello"}, "not a data URL"},
      {{"-l", "en-US", "-d", data_url(png.substr(0, 200)), "--table"}, "could not be decoded"},
      {{"-l", "xx-YY", "--table", "-d", good}, "\"xx-YY\""},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.message_part);
    Outcome outcome = run_ocr(c.args);
    EXPECT_EQ(outcome.status, 1);
    ASSERT_FALSE(outcome.out.empty());
    EXPECT_EQ(outcome.out.find('\n'), outcome.out.size() - 1) << "one line: " << outcome.out;
    EXPECT_NE(outcome.out.front(), '{');
    EXPECT_NE(outcome.out.find(c.message_part), std::string::npos) << outcome.out;
  }
}

// The cells' texts row by row, each closed by a mark, so that text in the wrong cell counts.
std::string cell_texts(const json& table) {
  std::string out;
  for (const auto& cell : table["cells"]) out += cell["text"].get<std::string>() + "|";
  return out;
}

TEST(OcrEngine, ReadsTablesIntoTheirGrids) {
  // Drawn by fixtures/make_tables.py: cells over two columns and two rows in a boxed table, a
  // scanned table with horizontal rules only, a borderless one, a borderless screenshot with a
  // group heading (whose letters once set it at a slant), a boxed table scanned on grey paper
  // (where Tesseract's own threshold finds no text), a one-bit scan whose thin rules run as
  // staircases, rules between rows over a column of numbers set flush right (which a reading of
  // the whole picture misses), a Chinese serif scan with rules across only (whose characters'
  // stems, enlarged, were once painted out as rules), and lines without a table (one cell per
  // line). Screenshots read
  // exactly: a letter of a heading set across a rule below it stays text, not a piece of rule.
  const std::pair<const char*, double> pictures[] = {
      {"table_merged", 0.0},           {"table_booktabs_scan", 0.02},
      {"table_borderless", 0.02},      {"table_borderless_heading", 0.0},
      {"table_ruled_scan", 0.02},      {"table_one_bit_zh", 0.02},
      {"table_rows_numbers", 0.0},     {"table_none", 0.02},
      {"table_booktabs_scan_zh", 0.02}};
  for (const auto& [name, max_error_rate] : pictures) {
    SCOPED_TRACE(name);
    json expected = json::parse(fixture(std::string(name) + ".json"));
    std::string png = fixture(std::string(name) + ".png");
    Outcome outcome = run_ocr({"-l", expected["langs"], "--table", "-d", "-"}, {}, data_url(png));
    ASSERT_EQ(outcome.status, 0) << outcome.out;
    json doc = json::parse(outcome.out);
    ASSERT_TRUE(doc.contains("lines") && doc.contains("size") && doc.contains("table"));
    const json& table = doc["table"];
    ASSERT_EQ(table["rows"], expected["rows"]);
    ASSERT_EQ(table["columns"], expected["columns"]);
    ASSERT_EQ(table["cells"].size(), expected["cells"].size()) << table;
    const int width = doc["size"]["width"], height = doc["size"]["height"];
    std::vector<int> covered(table["rows"].get<int>() * table["columns"].get<int>(), 0);
    for (size_t i = 0; i < table["cells"].size(); ++i) {
      const json& cell = table["cells"][i];
      const json& want = expected["cells"][i];
      EXPECT_EQ(cell["row"], want["row"]) << cell;
      EXPECT_EQ(cell["column"], want["column"]) << cell;
      EXPECT_EQ(cell["rowSpan"], want["rowSpan"]) << cell;
      EXPECT_EQ(cell["columnSpan"], want["columnSpan"]) << cell;
      const json& box = cell["boundingBox"];
      EXPECT_TRUE(box[0][0] >= 0 && box[0][1] >= 0 &&
                  box[0][0].get<int>() + box[1][0].get<int>() <= width &&
                  box[0][1].get<int>() + box[1][1].get<int>() <= height)
          << box;
      for (int r = cell["row"]; r < cell["row"].get<int>() + cell["rowSpan"].get<int>(); ++r) {
        for (int c = cell["column"]; c < cell["column"].get<int>() + cell["columnSpan"].get<int>();
             ++c) {
          covered[r * table["columns"].get<int>() + c]++;
        }
      }
    }
    EXPECT_EQ(std::count(covered.begin(), covered.end(), 1), static_cast<long>(covered.size()))
        << "every grid position in exactly one cell";
    EXPECT_LE(error_rate(cell_texts(expected), cell_texts(table)), max_error_rate)
        << cell_texts(table) << " against " << cell_texts(expected);
    // The lines carry the cells' text, cell by cell, for readers of plain lines.
    std::string lines, cells;
    for (const auto& line : doc["lines"]) lines += line["text"].get<std::string>();
    for (const auto& cell : table["cells"]) cells += cell["text"].get<std::string>();
    EXPECT_EQ(error_rate(cells, lines), 0.0) << lines;
  }
}

TEST(OcrEngine, KeepsEveryRowOfAPhotographedTable) {
  // A spreadsheet printed by LibreOffice and photographed (fixtures/make_tables.py): zebra
  // stripes, light grey rules that the grain breaks apart, a dark header seen at a slant. The
  // reading of the whole picture misses rows and the column of quantities, and the header's light
  // text was evened out with the lamp's shade: the grid once started below them all and their
  // text was lost.
  const json expected = json::parse(fixture("table_stripes_photo.json"));
  Outcome outcome = run_ocr({"-l", expected["langs"], "--table", "-d", "-"}, {},
                            data_url(fixture("table_stripes_photo.jpg"), "image/jpeg"));
  ASSERT_EQ(outcome.status, 0) << outcome.out;
  const json table = json::parse(outcome.out)["table"];
  EXPECT_EQ(table["rows"], expected["rows"]);
  std::vector<std::string> texts;
  for (const auto& cell : table["cells"]) texts.push_back(cell["text"]);
  int cells = 0, found = 0;
  std::string missing;
  for (const auto& cell : expected["cells"]) {
    ++cells;
    const std::string want = cell["text"];
    const bool in_a_cell = std::any_of(texts.begin(), texts.end(), [&](const std::string& text) {
      return text.find(want) != std::string::npos;
    });
    found += in_a_cell;
    if (!in_a_cell) missing += want + " ";
  }
  EXPECT_GE(found * 15, cells * 14) << "missing: " << missing << cell_texts(table);
}

TEST(OcrEngine, TableOfAPictureWithoutTextIsEmpty) {
  Pix* pix = pixCreate(200, 120, 8);
  pixSetAllArbitrary(pix, 255);
  l_uint8* bytes = nullptr;
  size_t size = 0;
  ASSERT_EQ(pixWriteMem(&bytes, &size, pix, IFF_PNG), 0);
  std::string png(reinterpret_cast<char*>(bytes), size);
  lept_free(bytes);
  pixDestroy(&pix);
  Outcome outcome = run_ocr({"-l", "en-US", "--table", "-d", data_url(png)});
  ASSERT_EQ(outcome.status, 0) << outcome.out;
  json doc = json::parse(outcome.out);
  EXPECT_EQ(doc["table"], json::parse(R"({"rows":0,"columns":0,"cells":[]})"));
  EXPECT_TRUE(doc["lines"].empty());
}

TEST(OcrEngine, MissingLanguageDataNamesTagAndPackage) {
  // A data folder with English and Simplified Chinese only.
  fs::path dir = fs::temp_directory_path() / ("ocr-tessdata-" + std::to_string(::getpid()));
  fs::create_directories(dir);
  std::string installed = ocr::tessdata_dir();
  for (const char* code : {"eng", "chi_sim"}) {
    fs::create_symlink(fs::path(installed) / (std::string(code) + ".traineddata"),
                       dir / (std::string(code) + ".traineddata"));
  }
  std::string url = data_url(fixture("english.png"));
  std::vector<std::string> env = {"TESSDATA_PREFIX=" + dir.string()};
  const struct {
    const char* languages;
    const char* tag;
    const char* package;
  } cases[] = {
      {"fr-FR,en-US", "\"fr-FR\"", "tesseract-ocr-fra"},
      // The second Chinese script is only a fallback, but it is checked up front all the same.
      {kDefaultLanguages.c_str(), "\"zh-Hant\"", "tesseract-ocr-chi-tra"},
  };
  // A table reading loads the language data beside its own work: the failure still comes back.
  for (const auto& c : cases) {
    for (bool table : {false, true}) {
      SCOPED_TRACE(std::string(c.languages) + (table ? " --table" : ""));
      std::vector<std::string> args = {"-l", c.languages, "-d", url};
      if (table) args.push_back("--table");
      Outcome outcome = run_ocr(args, env);
      EXPECT_EQ(outcome.status, 1);
      EXPECT_NE(outcome.out.find(c.tag), std::string::npos) << outcome.out;
      EXPECT_NE(outcome.out.find(c.package), std::string::npos) << outcome.out;
    }
  }
  Outcome english = run_ocr({"-l", "en-US", "-d", url}, env);
  EXPECT_EQ(english.status, 0) << english.out;
  fs::remove_all(dir);
}

TEST(LanguagePlan, MapsTagsAndKeepsOneChineseScript) {
  const struct {
    const char* list;
    const char* primary;
    const char* fallback;
  } cases[] = {
      {"zh-Hans,zh-Hant,en-US", "chi_sim+eng", "chi_tra+eng"},
      {"zh-Hant,zh-Hans,en-US", "chi_tra+eng", "chi_sim+eng"},
      {"en-US, en ,EN-us", "eng", ""},
      {"fr-FR,de-DE,it-IT,es-ES,pt-BR,ja,ko", "fra+deu+ita+spa+por+jpn+kor", ""},
      {"zh-TW,en-GB", "chi_tra+eng", ""},
  };
  for (const auto& c : cases) {
    ocr::LanguagePlan plan = ocr::plan_languages(c.list);
    EXPECT_EQ(plan.primary_codes(), c.primary) << c.list;
    EXPECT_EQ(plan.fallback_codes(), c.fallback) << c.list;
  }
  EXPECT_EQ(ocr::package_for("chi_sim"), "tesseract-ocr-chi-sim");

  ocr::LanguagePlan swapped = ocr::plan_languages("zh-Hans,zh-Hant,en-US").other_script_first();
  EXPECT_EQ(swapped.primary_codes(), "chi_tra+eng");
  EXPECT_EQ(swapped.fallback_codes(), "chi_sim+eng");
  EXPECT_EQ(ocr::plan_languages("zh-Hans,en-US").other_script_first().primary_codes(),
            "chi_sim+eng");
}

TEST(ChineseScript, TellsTraditionalText) {
  const struct {
    const char* text;
    bool traditional;
  } cases[] = {
      {"這個軟體可以識別螢幕上的文字", true},
      {"这个软件可以识别屏幕上的文字", false},
      {"字體大小", false},            // one Traditional-only character is no evidence
      {"中文和 English 123", false},  // characters common to both scripts
      {"这个设置页面的字體", false},  // Simplified text with a stray misreading
      {"設定頁面 Settings", true},    // a short Traditional label
  };
  for (const auto& c : cases) EXPECT_EQ(ocr::mostly_traditional(c.text), c.traditional) << c.text;
}

TEST(LineReadings, EachCharacterComesFromTheBetterReader) {
  // The networks' alphabet here lacks 軟, 擇 and 儲, as the real one lacks many Traditional
  // characters.
  std::unordered_set<char32_t> known;
  for (char32_t c : vextral::decode_utf8("這個體可以複製到剪哀貼簿文字並請選語言後按下存储設定關於"
                                         "ACEORSabefhilnorstuvx+，,。 ")) {
    known.insert(c);
  }
  const struct {
    const char* network;
    const char* tesseract;
    const char* merged;
  } cases[] = {
      {"這個體可以", "這個軟體可以", "這個軟體可以"},           // a character the networks lack
      {"複製到剪貼簿", "複製到哀貼簿", "複製到剪貼簿"},         // Tesseract misread a known one
      {"文字，並", "文字,並", "文字，並"},                      // one mark in two forms
      {"請選選OCR語言", "請選擇 OCR 語言", "請選擇 OCR 語言"},  // spaces from either reader
      {"按下儲存。", "按下儲存°", "按下儲存。"},                // a full-width mark beats a sign
      {"按下儲存°", "按下儲存。", "按下儲存。"},                // (centred in Traditional fonts)
      {"按下儲存。", "按下儲存.", "按下儲存。"},
      {"關於 About", "關於About", "關於 About"},
      {"Ctrl+shif+x", "Ctrl+Shift+X", "Ctrl+Shift+X"},  // Latin letters are Tesseract's
      {"储存 Save", "Et Save", "储存 Save"},            // Chinese read as Latin stays
      {"按下存", "按下儲存", "按下儲存"},
      {"設定", "", "設定"},
  };
  for (const auto& c : cases) {
    EXPECT_EQ(ocr::merge_line_readings(c.network, c.tesseract, known), c.merged) << c.tesseract;
  }
}

TEST(ChinesePunctuation, RepairsOnlyChineseContext) {
  const struct {
    const char* read;
    const char* repaired;
  } cases[] = {
      {"快捷键 : Ctrl+Shift+X", "快捷键：Ctrl+Shift+X"},
      {"截图 (识别)", "截图（识别）"},
      {"设置《推荐）", "设置（推荐）"},  // the opening bracket follows its partner
      {"书名《三体》", "书名《三体》"},  // real title marks stay
      {"你 好 , 世 界 ?", "你好，世界？"},
      {"地址 127.0.0.1:8888", "地址 127.0.0.1:8888"},  // ASCII between digits stays
      {"使用 Linux 系统", "使用 Linux 系统"},          // a space before Latin text stays
      {"完成了.", "完成了。"},
      {"Port: 8888 (local)", "Port: 8888 (local)"},  // no Han: untouched
  };
  for (const auto& c : cases) EXPECT_EQ(ocr::repair_chinese_punctuation(c.read), c.repaired);
}

}  // namespace
