import { describe, expect, it } from 'vitest';
import { SECTIONS, sectionForKey } from '../../src/sections';

const press = (key: string, mods: { alt?: boolean; ctrl?: boolean; meta?: boolean } = { alt: true }) => ({
  key,
  altKey: !!mods.alt,
  ctrlKey: !!mods.ctrl,
  metaKey: !!mods.meta,
});

describe('sections', () => {
  it('lists the ten sections in rail order', () => {
    expect(SECTIONS.map((s) => [s.id, s.label])).toEqual([
      ['home', 'Console'],
      ['devices', 'Devices'],
      ['library', 'Library'],
      ['controller', 'Controller'],
      ['store', 'Game Index'],
      ['downloads', 'Downloads'],
      ['files', 'Files'],
      ['convert', 'Convert'],
      ['homebrew', 'Homebrew'],
      ['settings', 'Settings'],
    ]);
  });

  it.each([
    [press('1'), 'home'],
    [press('3'), 'library'],
    [press('9'), 'homebrew'],
    [press('10'), 'settings'],
    [press('0'), null],
    [press('11'), null],
    [press('a'), null],
    [press(''), null],
    [press('2', {}), null],
    [press('2', { alt: true, ctrl: true }), null],
    [press('2', { alt: true, meta: true }), null],
  ])('%j -> %s', (e, id) => {
    expect(sectionForKey(e)).toBe(id);
  });
});
