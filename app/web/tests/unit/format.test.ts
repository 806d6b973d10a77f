import { describe, expect, it } from 'vitest';
import { monogram, progressWidth, sizeText } from '../../src/format';

const KiB = 1024;
const GiB = KiB ** 3;

describe('sizeText', () => {
  it.each([
    [0, '0 B'],
    [null, '0 B'],
    [undefined, '0 B'],
    [1, '1 B'],
    [512, '512 B'],
    [1023, '1023 B'],
    [1024, '1.0 KB'],
    [1536, '1.5 KB'],
    [1024 * KiB - 1, '1024.0 KB'],
    [5.25 * KiB * KiB, '5.3 MB'],
    [4 * GiB, '4.0 GB'],
    [4293918720, '4.0 GB'],
    [2 * KiB * GiB, '2.0 TB'],
    [KiB * KiB * GiB, '1024.0 TB'],
  ])('%s bytes -> %s', (bytes, text) => {
    expect(sizeText(bytes)).toBe(text);
  });
});

describe('monogram', () => {
  it.each([
    ['Super Mario Odyssey', 'SM'],
    ['zelda', 'Z'],
    ['  metroid\t prime  4 ', 'MP'],
    ['élan vital', 'ÉV'],
    ['🎮 party', '🎮P'],
    ['', 'SW'],
    ['   ', 'SW'],
    [null, 'SW'],
  ])('%j -> %s', (title, letters) => {
    expect(monogram(title)).toBe(letters);
  });
});

describe('progressWidth', () => {
  it.each([
    [0, 0, 12],
    [5000, 0, 12],
    [0, 100, 0],
    [50, 200, 25],
    [1, 3, 33],
    [2, 3, 67],
    [100, 100, 100],
  ])('%d of %d -> %d%%', (done, total, width) => {
    expect(progressWidth(done, total)).toBe(width);
  });
});
