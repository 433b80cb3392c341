import { describe, it, expect } from 'vitest';
import { execFileSync } from 'node:child_process';
import { mkdtempSync, writeFileSync, rmSync } from 'node:fs';
import { tmpdir } from 'node:os';
import { join } from 'node:path';
import JSZip from 'jszip';
import { writeDocx } from './wordWriter.js';

function hasProgram(name) {
  try {
    execFileSync('sh', ['-c', `command -v ${name}`], { stdio: 'ignore' });
    return true;
  } catch {
    return false;
  }
}
// CI installs LibreOffice and poppler; elsewhere the rendering check needs them too.
const canRender = (hasProgram('libreoffice') && hasProgram('pdftotext')) || Boolean(process.env.CI);

const LONG =
  'Recognised text that is long enough to wrap onto a second line of the page, so that the first-line indent shows against the left margin of the following line.';
const LINES = ['First <line> & "more"', '', LONG, '中文段落'];

const unescapeXml = (text) =>
  text.replace(/&(lt|gt|quot|apos|amp);/g, (_, name) => ({ lt: '<', gt: '>', quot: '"', apos: "'", amp: '&' })[name]);

async function documentXml(base64) {
  const zip = await JSZip.loadAsync(Buffer.from(base64, 'base64'));
  return zip.file('word/document.xml').async('string');
}

describe('Word writer', () => {
  it('writes one styled paragraph per line, the empty one included, and the page margins', async () => {
    const xml = await documentXml(await writeDocx(LINES));
    const paragraphs = xml.match(/<w:p>.*?<\/w:p>/g);
    expect(paragraphs).toHaveLength(4);
    for (const p of paragraphs) {
      expect(p).toContain('<w:spacing w:line="312" w:lineRule="auto"/>');
      expect(p).toContain('<w:ind w:firstLine="480"/>');
      expect(p).toContain('<w:jc w:val="left"/>');
      expect(p).toContain('<w:sz w:val="24"/>');
      expect(p).not.toContain('w:rFonts');
    }
    expect(unescapeXml(paragraphs[0].match(/<w:t[^>]*>([^<]*)<\/w:t>/)[1])).toBe(LINES[0]);
    expect(paragraphs[1]).not.toContain('<w:t');
    expect(xml).toMatch(/<w:pgMar w:top="1440" w:right="1800" w:bottom="1440" w:left="1800"/);
    expect(xml.match(/<w:sectPr/g)).toHaveLength(1);
  });

  it('writes a valid document without paragraphs for an empty list', async () => {
    const xml = await documentXml(await writeDocx([]));
    expect(xml).not.toContain('<w:p>');
    expect(xml).toContain('<w:sectPr');
  });

  it.skipIf(!canRender)(
    'renders with LibreOffice: text, margins, indent and line spacing',
    async () => {
      const dir = mkdtempSync(join(tmpdir(), 'vextral-docx-'));
      try {
        writeFileSync(join(dir, 'out.docx'), Buffer.from(await writeDocx(LINES), 'base64'));
        // A private profile, so that parallel runs do not share LibreOffice's user folder.
        execFileSync(
          'libreoffice',
          [`-env:UserInstallation=file://${dir}/profile`, '--headless', '--convert-to', 'pdf', '--outdir', dir, join(dir, 'out.docx')],
          { stdio: 'ignore', timeout: 120000 },
        );
        const bbox = execFileSync('pdftotext', ['-bbox', join(dir, 'out.pdf'), '-'], { encoding: 'utf8' });
        const words = [...bbox.matchAll(/<word xMin="([\d.]+)" yMin="([\d.]+)" xMax="([\d.]+)" yMax="([\d.]+)">([^<]*)<\/word>/g)].map(
          (m) => ({
            x: Number(m[1]),
            y: Number(m[2]),
            right: Number(m[3]),
            text: unescapeXml(m[5]),
          }),
        );
        const text = words.map((w) => w.text).join(' ');
        expect(text).toContain(LINES[0]);
        expect(text).toContain('中文段落');
        // A4 page; margins of 72 pt (top) and 90 pt (left, right); first lines indented 24 pt.
        expect(bbox).toMatch(/<page width="595\.\d+" height="841\.\d+">/);
        const byLine = new Map();
        for (const w of words) {
          const key = w.y.toFixed(0);
          if (!byLine.has(key) || byLine.get(key).x > w.x) byLine.set(key, w);
        }
        const lineStarts = [...byLine.values()];
        expect(lineStarts[0].y).toBeGreaterThan(70);
        expect(lineStarts[0].y).toBeLessThan(75);
        const starts = lineStarts.map((w) => Math.round(w.x));
        // First line, the long paragraph's first and wrapped lines, the last paragraph.
        expect([starts[0], starts[1], starts[2], starts.at(-1)]).toEqual([114, 114, 90, 114]);
        expect(Math.max(...words.map((w) => w.right))).toBeLessThanOrEqual(595.3 - 90 + 0.5);
        // 1.3 lines: the empty paragraph between the first and the long one takes one line.
        const pitch = (lineStarts[1].y - lineStarts[0].y) / 2;
        expect(pitch).toBeGreaterThan(15.5);
        expect(pitch).toBeLessThan(18.5);
      } finally {
        rmSync(dir, { recursive: true, force: true });
      }
    },
    180000,
  );
});
