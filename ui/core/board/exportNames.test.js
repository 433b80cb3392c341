import { describe, expect, test } from 'vitest';
import { baseNameOf, exportFileName } from './exportNames.js';

describe('export names', () => {
  const now = new Date(2024, 0, 2, 13, 4, 5);
  test.each([
    ['', 'scan.png', 'txt', '2024-01-02 13:04:05.txt'],
    ['{f}_{y}{m}{d}', 'scan.final.png', 'txt', 'scan.final_20240102.txt'],
    ['{f}{a}', 'noext', 'docx', '二.docx'],
    ['{y}{m}{d}_{f}', 'screenshot_20240102_130405_k3j9x0qa.jpeg', 'xlsx', '20240102_screenshot_20240102_130405_k3j9x0qa.xlsx'],
  ])('format %j with image %j -> %j', (format, name, ext, expected) => {
    expect(exportFileName(format, name, ext, now)).toBe(expected);
  });

  test('the base name drops only the last extension', () => {
    expect(baseNameOf('a.b.c')).toBe('a.b');
    expect(baseNameOf('')).toBe('');
  });
});
