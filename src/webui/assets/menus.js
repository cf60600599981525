// Menus: the frame's menu bar and the popup menus the program tracks
// (context menus, `wmenu track`).  Opening a menu of the bar asks the program
// first (WM_INITMENUPOPUP), so greying, labels and check marks come from the
// window code; a choice goes back as the item's command.

import { on, send, el, menuLabel, desk, onSettled, programMenu } from './core.js';
import { deskOffset } from './desk.js';

const bar = document.getElementById('menubar');
let frame = 0;
let items = [];
let open = null; // {index, sub, node} of the bar's open popup
// The popups of the bar the program holds open, outermost first: it opens
// them for Alt and a letter and for a letter in an open menu, and closes them
// for Escape or a choice (keys go to the program, which decides).
let programOpen = [];
// The item highlighted in each of them (-1: none): the keys move it.
let programHl = [];

// Closes the bar's popups; tell: the program is told (the page closed them).
function closeAll(tell = false) {
  const was = open;
  for (const n of document.querySelectorAll('.menupopup.bar')) n.remove();
  for (const b of bar.querySelectorAll('.top.open')) b.classList.remove('open');
  open = null;
  if (tell && was) send({ t: 'menu', w: frame, a: 'close' });
}

// Whether a submenu may open: an enabled item holding items (an empty popup
// is never drawn).
const opens = (it) => !it.grey && (findSub(it.sub) || it.items || []).length > 0;

// Opens the submenu of row (item it) in box; tell: the program is told (the
// mouse opened it, not the program).
function openChild(box, row, it, choose, cls, onSub, tell) {
  for (const n of box.querySelectorAll(':scope > .menupopup')) n.remove();
  if (!opens(it)) return null;
  if (tell && onSub) onSub(it.sub);
  const r = row.getBoundingClientRect(),
    br = box.getBoundingClientRect();
  // A child of a bar's popup is the bar's too: its keys go to the program.
  const child = popup(findSub(it.sub) || it.items, r.right - br.left, r.top - br.top, choose, `${cls} child`, onSub);
  child.dataset.sub = it.sub;
  box.append(child);
  return child;
}

// A popup's items; choose(id) is called with the chosen command.
function popup(list, x, y, choose, cls, onSub) {
  const box = el('div', `menupopup ${cls}`);
  const own = cls.split(' ')[0];
  for (const it of list) {
    if (it.sep) {
      box.append(el('div', 'sep'));
      continue;
    }
    const row = el('div', 'item');
    row.append(el('span', 'check', it.check ? '\u2713' : ''), menuLabel(it.t));
    if (it.grey) row.classList.add('grey');
    if (it.items) {
      row.classList.add('sub');
      row.append(el('span', 'arrow', '\u25b8'));
      row.addEventListener('mouseenter', () => openChild(box, row, it, choose, own, onSub, true));
    } else if (!it.grey) {
      // Chosen on the button's release, as menus are.
      row.addEventListener('mouseup', (ev) => {
        if (ev.button === 0) {
          ev.stopPropagation();
          choose(it.id);
        }
      });
    }
    row.dataset.id = it.id || '';
    if (it.sub) row.dataset.sub = it.sub;
    row.item = it;
    box.append(row);
  }
  box.style.left = `${x}px`;
  box.style.top = `${y}px`;
  return box;
}

// The latest items of a submenu (its states may have changed since it was drawn).
function findSub(sub, list = items) {
  for (const it of list) {
    if (it.sub === sub) return it.items;
    if (it.items) {
      const f = findSub(sub, it.items);
      if (f) return f;
    }
  }
  return null;
}

// Opens popup i of the bar; tell: the program is told (the page opened it).
function openTop(i, button, tell = true) {
  closeAll();
  const it = items[i];
  if (!it || !it.items) return;
  if (tell) send({ t: 'menu', w: frame, a: 'open', id: it.sub });
  button.classList.add('open');
  const r = button.getBoundingClientRect();
  const node = popup(
    it.items,
    r.left,
    r.bottom,
    (id) => {
      closeAll();
      send({ t: 'menu', w: frame, a: 'choose', id });
    },
    'bar',
    (sub) => send({ t: 'menu', w: frame, a: 'open', id: sub }),
  );
  node.dataset.sub = it.sub;
  document.body.append(node);
  open = { index: i, sub: it.sub, node, button, json: JSON.stringify(it.items) };
}

on('menubar', (m) => {
  frame = m.w;
  items = m.items;
  programOpen = m.open || [];
  programHl = m.hl || [];
  programMenu.open = programOpen.length > 0;
  const tops = items.map((it, i) => {
    const b = el('button', 'top');
    b.append(menuLabel(it.t));
    b.dataset.i = i;
    b.addEventListener('mousedown', (ev) => {
      ev.preventDefault();
      ev.stopPropagation();
      if (open && open.index === i) closeAll(true);
      else openTop(i, b);
    });
    b.addEventListener('mouseenter', () => {
      if (open && open.index !== i) openTop(i, b);
    });
    return b;
  });
  bar.replaceChildren(...tops);
  // An open popup shows the states the program set on opening it.
  if (open) {
    const fresh = findSub(open.sub);
    if (fresh && JSON.stringify(fresh) !== open.json) {
      const b = bar.children[open.index];
      const keep = open;
      const node = popup(
        fresh,
        keep.node.style.left.replace('px', ''),
        keep.node.style.top.replace('px', ''),
        (id) => {
          closeAll();
          send({ t: 'menu', w: frame, a: 'choose', id });
        },
        'bar',
        (sub) => send({ t: 'menu', w: frame, a: 'open', id: sub }),
      );
      node.dataset.sub = keep.sub;
      keep.node.replaceWith(node);
      if (b) b.classList.add('open');
      open = { ...keep, node, button: b, json: JSON.stringify(fresh) };
    }
  }
});
document.addEventListener('mousedown', (ev) => {
  if (open && !ev.target.closest('.menupopup')) closeAll(true);
});

// Once the program has answered all the page's input, the bar shows the
// popups it holds open: those opened with Alt and a letter (from any window:
// the desk's windows and dialog controls pass system keys on to the main
// window), a submenu a letter, Enter or Right opened, none after Escape or a
// choice; and the item the keys highlight in each.
function showProgramOpen() {
  if (!programOpen.length) {
    if (open) closeAll();
    return;
  }
  const i = items.findIndex((it) => it.sub === programOpen[0]);
  if (i < 0 || !bar.children[i]) return;
  if (!open || open.sub !== programOpen[0]) openTop(i, bar.children[i], false);
  const choose = (id) => {
    closeAll();
    send({ t: 'menu', w: frame, a: 'choose', id });
  };
  const onSub = (sub) => send({ t: 'menu', w: frame, a: 'open', id: sub });
  let box = open.node;
  for (let level = 0; box; ++level) {
    const rows = [...box.querySelectorAll(':scope > .item, :scope > .sep')];
    rows.forEach((r, k) => r.classList.toggle('hl', k === programHl[level]));
    const sub = programOpen[level + 1];
    let child = sub ? box.querySelector(`:scope > .menupopup[data-sub="${sub}"]`) : null;
    // A submenu the program closed (Left) goes; one it opened is drawn, as
    // the mouse draws it, without telling the program again.
    for (const n of box.querySelectorAll(':scope > .menupopup')) if (n !== child) n.remove();
    if (sub && !child) {
      const row = box.querySelector(`:scope > .item[data-sub="${sub}"]`);
      if (row) child = openChild(box, row, row.item, choose, 'bar', onSub, false);
    }
    box = child;
  }
}
onSettled(showProgramOpen);

// A popup menu the program tracks: opened at the mouse (its right edge there
// when asked), kept inside the page as the platform keeps it on the screen
// (turned to the other side of the mouse where it does not fit, then pushed
// in), answered with choose(command).
export function trackPopup(r, layer, choose) {
  const box = popup(r.items, 0, 0, choose, 'track');
  layer.append(box);
  const w = box.offsetWidth,
    h = box.offsetHeight;
  // The program's position is in the desk's coordinates, which scroll.
  const x = r.x - desk.scrollLeft,
    y = r.y + deskOffset() - desk.scrollTop;
  const W = layer.clientWidth || window.innerWidth,
    H = layer.clientHeight || window.innerHeight;
  let left = r.right ? x - w : x;
  if (left < 0 || left + w > W) left = r.right ? x : x - w;
  let top = y + h > H ? y - h : y;
  left = Math.max(0, Math.min(left, W - w));
  top = Math.max(0, Math.min(top, H - h));
  box.style.left = `${left}px`;
  box.style.top = `${top}px`;
  return box;
}
