// The Word (.docx) writer the pages share: one paragraph per line with a fixed page and
// paragraph style. Returns the document as standard Base64 text for `save_file_b64`.
import { Document, Packer, Paragraph, TextRun, AlignmentType, LineRuleType } from 'docx';

const mmToTwips = (mm) => Math.floor((mm / 25.4) * 1440);

export const LAYOUT = Object.freeze({
  margins: { top: mmToTwips(25.4), bottom: mmToTwips(25.4), left: mmToTwips(31.75), right: mmToTwips(31.75) },
  fontHalfPoints: 24,
  // Two characters of 12 pt.
  firstLineIndent: mmToTwips(2 * 12 * 0.3527777778),
  lineSpacing: 312,
});

function paragraph(text) {
  return new Paragraph({
    alignment: AlignmentType.LEFT,
    indent: { firstLine: LAYOUT.firstLineIndent },
    spacing: { line: LAYOUT.lineSpacing, lineRule: LineRuleType.AUTO },
    children: [new TextRun({ text: String(text ?? ''), size: LAYOUT.fontHalfPoints })],
  });
}

export function buildDocument(lines) {
  return new Document({
    sections: [
      {
        properties: { page: { margin: LAYOUT.margins } },
        children: (lines || []).map(paragraph),
      },
    ],
  });
}

// lines: array of strings -> Promise<Base64 text of the .docx file>
export function writeDocx(lines) {
  return Packer.toBase64String(buildDocument(lines));
}
