// The common file dialogs (open, save, print to a file, folder) as modal
// overlays.  The program lists the folders and makes every check; the page
// shows the listing, the folder, the filter combo and the name field, and
// reports choices: a folder to go to, a filter, OK with the name typed,
// Cancel.  It never sees a file's contents.

import { send, el } from './core.js';

const OK_LABEL = { open: 'Open', save: 'Save', print: 'Print', folder: 'OK' };

function post(id, a, extra = {}) {
  send({ t: 'filedlg', w: id, a, ...extra });
}

// A dialog node for request r; node.update(r) shows a newer state of it.
export function fileDialog(r) {
  const box = el('div', 'msgbox filedlg');
  box.setAttribute('role', 'dialog');
  const caption = el('div', 'caption');
  const where = el('div', 'fdrow');
  const folder = el('span', 'fdfolder');
  const up = el('button', 'fdup', 'Up');
  where.append(el('span', 'fdlabel', 'Look in:'), folder, up);
  const list = el('div', 'fdlist');
  list.tabIndex = 0;
  const note = el('div', 'fdnote hidden');
  const noteText = el('span', 'fdnotetext');
  const yes = el('button', 'boxbutton fdyes', 'Yes'),
    no = el('button', 'boxbutton fdno', 'No');
  note.append(noteText, yes, no);
  const nameRow = el('div', 'fdrow');
  const name = el('input', 'fdname');
  name.type = 'text';
  name.spellcheck = false;
  nameRow.append(el('span', 'fdlabel', r.kind === 'print' ? 'Print to file:' : 'File name:'), name);
  const filterRow = el('div', 'fdrow');
  const filter = el('select', 'fdfilter');
  filterRow.append(el('span', 'fdlabel', 'Files of type:'), filter);
  const printer = el('div', 'fdrow fdprinter');
  const printerName = el('span', 'fdprintername');
  const selRow = el('label', 'fdselection');
  const sel = el('input');
  sel.type = 'checkbox';
  selRow.append(sel, ' Selection only');
  printer.append(printerName, selRow);
  const buttons = el('div', 'buttons');
  const ok = el('button', 'boxbutton def fdok', OK_LABEL[r.kind] || 'OK');
  const cancel = el('button', 'boxbutton fdcancel', 'Cancel');
  buttons.append(ok, cancel);
  box.append(caption, where);
  if (r.kind === 'print') box.append(printer);
  box.append(list, note);
  if (r.kind !== 'folder') box.append(nameRow);
  if (r.filters) box.append(filterRow);
  box.append(buttons);

  let state = r;
  let lastName = null;
  const accept = (confirm) =>
    post(state.id, 'ok', {
      text: r.kind === 'folder' ? '' : name.value,
      confirm,
      selection: r.kind === 'print' && sel.checked,
    });
  up.addEventListener('click', () => post(state.id, 'folder', { text: '..' }));
  ok.addEventListener('click', () => accept(false));
  cancel.addEventListener('click', () => post(state.id, 'cancel'));
  yes.addEventListener('click', () => accept(true));
  // No: the program forgets the question, so that Save or Enter asks again.
  // The question goes when the program says so: hidden here, it would stay
  // hidden when the program answers No and a Save that asks again at once
  // (its state is then what it last sent, so nothing new comes).
  no.addEventListener('click', () => {
    post(state.id, 'decline');
    name.focus();
  });
  filter.addEventListener('change', () => post(state.id, 'filter', { filter: Number(filter.value) }));
  box.addEventListener('keydown', (ev) => {
    if (ev.key === 'Escape') {
      ev.preventDefault();
      post(state.id, 'cancel');
    } else if (ev.key === 'Enter' && ev.target.tagName !== 'BUTTON') {
      ev.preventDefault();
      accept(false);
    }
  });

  box.update = (s) => {
    state = s;
    caption.textContent = s.title || '';
    folder.textContent = s.dir;
    up.disabled = s.dir === '/';
    printerName.textContent = s.printer !== undefined ? `Printer: ${s.printer}` : '';
    selRow.classList.toggle('hidden', !s.canselect);
    list.replaceChildren();
    for (const [n, isDir] of s.entries) {
      const row = el('div', isDir ? 'fdentry dir' : 'fdentry', isDir && n !== '..' ? `${n}/` : n);
      row.dataset.name = n;
      row.addEventListener('click', () => {
        for (const c of list.children) c.classList.remove('sel');
        row.classList.add('sel');
        if (!isDir) name.value = n;
      });
      row.addEventListener('dblclick', () => {
        if (isDir) post(state.id, 'folder', { text: n });
        else {
          name.value = n;
          accept(false);
        }
      });
      list.append(row);
    }
    if (s.more) list.append(el('div', 'fdentry more', '(more entries not shown)'));
    noteText.textContent = s.note || '';
    note.classList.toggle('hidden', !s.note);
    yes.classList.toggle('hidden', !s.confirm);
    no.classList.toggle('hidden', !s.confirm);
    if (s.name !== lastName) {
      name.value = s.name || '';
      lastName = s.name;
    }
    if (s.filters) {
      if (filter.options.length !== s.filters.length) {
        filter.replaceChildren();
        s.filters.forEach((f, i) => {
          const o = el('option', '', f);
          o.value = String(i + 1);
          filter.append(o);
        });
      }
      filter.value = String(s.filter);
    }
  };
  box.update(r);
  setTimeout(() => (r.kind === 'folder' ? list : name).focus(), 0);
  return box;
}
