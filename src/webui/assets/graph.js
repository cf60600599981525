// The Graph window: the program sends its bitmap as a PNG in a binary
// message (the window's handle, 4 bytes big-endian, then the PNG), at most
// one frame per 100 ms; the page shows the latest in the window's panel.
// A drag on the panel's border goes to the program like any other, which
// keeps the graph's aspect and draws it again at the new size.

import { onBinary } from './core.js';
import { panels, onPanel } from './desk.js';

const images = new Map(); // window handle -> {img, url}
export const frames = { count: 0, last: null };

function image(h) {
  let g = images.get(h);
  if (!g) {
    g = { img: document.createElement('img'), url: '' };
    g.img.className = 'graph';
    g.img.alt = 'Graph';
    images.set(h, g);
  }
  return g;
}

onPanel((p, w) => {
  if (!w.graph) return;
  const g = image(w.h);
  if (g.img.parentNode !== p.client) p.client.append(g.img);
});

onBinary((buf) => {
  const h = new DataView(buf).getUint32(0);
  const g = image(h);
  const url = URL.createObjectURL(new Blob([buf.slice(4)], { type: 'image/png' }));
  g.img.onload = () => {
    if (g.url && g.url !== url) URL.revokeObjectURL(g.url);
    g.url = url;
    frames.last = { h, width: g.img.naturalWidth, height: g.img.naturalHeight, at: performance.now() };
  };
  g.img.src = url;
  frames.count += 1;
  const p = panels.get(h);
  if (p && g.img.parentNode !== p.client) p.client.append(g.img);
});
window.zantoGraphFrames = frames;
