import { afterEach, describe, expect, test, vi } from 'vitest';
import { HELD_MS, listen } from './host.js';

const send = (name, payload) => window.__vextralEvent(name, payload);
const settle = () => new Promise((r) => setTimeout(r, 0));

describe('host events sent before their page listens', () => {
  const stops = [];
  afterEach(() => {
    stops.splice(0).forEach((stop) => stop());
    vi.useRealTimers();
  });

  test('pictures wait for the first listener, in order, once; other events do not', async () => {
    send('vextral://screenshot', { data_url: 'data:image/png;base64,A' });
    send('vextral://choose_file', { file_path: '/x.png', data_url: 'data:image/png;base64,B' });
    send('store://change', { key: 'locale', value: 'ja' });
    const shots = [];
    const files = [];
    const changes = [];
    stops.push(listen('vextral://screenshot', (p) => shots.push(p.data_url)));
    stops.push(listen('store://change', (p) => changes.push(p)));
    expect(shots).toEqual([]); // not inside listen()
    await settle();
    expect(shots).toEqual(['data:image/png;base64,A']);
    expect(changes).toEqual([]);
    stops.push(listen('vextral://choose_file', (p) => files.push(p.file_path)));
    stops.push(listen('vextral://screenshot', (p) => shots.push(`again ${p.data_url}`)));
    await settle();
    expect(files).toEqual(['/x.png']);
    expect(shots).toEqual(['data:image/png;base64,A']); // handed over once
    send('vextral://screenshot', { data_url: 'C' });
    expect(shots).toEqual(['data:image/png;base64,A', 'C', 'again C']); // live events go straight on
  });

  test('only the newest two are held, and none older than a minute', async () => {
    vi.useFakeTimers({ toFake: ['Date'] });
    vi.setSystemTime(new Date('2026-01-01T00:00:00Z'));
    send('vextral://screenshot', { data_url: 'old' });
    vi.setSystemTime(Date.now() + HELD_MS);
    for (const url of ['1', '2', '3']) send('vextral://screenshot', { data_url: url });
    const shots = [];
    stops.push(listen('vextral://screenshot', (p) => shots.push(p.data_url)));
    await settle();
    expect(shots).toEqual(['2', '3']);

    stops.splice(0).forEach((stop) => stop());
    send('vextral://screenshot', { data_url: 'stale' });
    vi.setSystemTime(Date.now() + HELD_MS);
    const late = [];
    stops.push(listen('vextral://screenshot', (p) => late.push(p.data_url)));
    await settle();
    expect(late).toEqual([]);
  });
});
