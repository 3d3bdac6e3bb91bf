// The page over the engine: the format cores compiled to WebAssembly. What
// a file holds, what the extractor does with it and every byte that goes
// out come from the engine; this script reads files, draws and hands out
// downloads.
'use strict';
(() => {
  const $ = (id) => document.getElementById(id);
  const RowHeight = 33;          // a table row's height in pixels, border included
  const MaxRows = 1 << 20;       // rows shown of a directory that names more
  const DirectoryPiece = 1 << 20;
  const PictureColumns = 120;
  const PictureMax = 32 << 20;   // members read whole for their picture at most
  const Fate = { Written: 0, ToConsole: 1, Refused: 2, NegativeSize: 3, PastTheEnd: 4 };

  let engine = null;
  const ready = QvsEngine().then((module) => { engine = module; });
  const state = {
    archive: null,
    codePage: 1252,
    audio: null,
    playing: null,
    putBackRow: -1,
  };

  // Bytes into the engine's memory for the length of one call. Where the
  // memory cannot grow, malloc answers 0: the action stops, said by guard,
  // before anything is written over the engine's own data there.
  function withBytes(bytes, call) {
    const at = engine._malloc(Math.max(1, bytes.length));
    if (at === 0) {
      throw new Error('not enough memory');
    }
    engine.HEAPU8.set(bytes, at);
    try {
      return call(at);
    } finally {
      engine._free(at);
    }
  }

  function result() {
    const at = engine._web_result_data();
    return engine.HEAPU8.slice(at, at + engine._web_result_size());
  }

  // A zero-terminated string of the engine's as its bytes: names are in a
  // code page, not UTF-8.
  function cBytes(at) {
    let end = at;
    while (engine.HEAPU8[end] !== 0) {
      end += 1;
    }
    return engine.HEAPU8.slice(at, end);
  }

  function words() {
    return engine.UTF8ToString(engine._web_text());
  }

  function decoder() {
    return new TextDecoder(state.codePage === 932 ? 'shift_jis' : `windows-${state.codePage}`);
  }

  const showName = (bytes) => decoder().decode(bytes);

  function say(text, error = false) {
    const line = $('status');
    line.textContent = text;
    line.classList.toggle('error', error);
  }

  function seconds(frames) {
    return `${(frames / 44100).toFixed(3)} s`;
  }

  function save(parts, name) {
    const url = URL.createObjectURL(new Blob(parts, { type: 'application/octet-stream' }));
    const link = document.createElement('a');
    link.href = url;
    link.download = name;
    document.body.append(link);
    link.click();
    link.remove();
    setTimeout(() => URL.revokeObjectURL(url), 60000);
  }

  function button(text, action, label) {
    const element = document.createElement('button');
    element.type = 'button';
    element.textContent = text;
    if (label) {
      element.setAttribute('aria-label', label);
    }
    element.addEventListener('click', () => guard(action));
    return element;
  }

  // Every action's failure is said on the page, never left to the console.
  async function guard(action) {
    try {
      await action();
    } catch (error) {
      say(`Something failed: ${error && error.message ? error.message : error}`, true);
    }
  }

  function isWave(head) {
    const tag = String.fromCharCode(...head.subarray(0, 4));
    return head.length >= 12 && ['RIFF', 'RF64', 'BW64'].includes(tag) &&
      String.fromCharCode(...head.subarray(8, 12)) === 'WAVE';
  }

  // ---- opening ----

  async function openFiles(files) {
    await ready;
    for (const file of files) {
      const head = new Uint8Array(await file.slice(0, 24).arrayBuffer());
      if (isWave(head)) {
        guard(() => addLooseWave(file));
      } else if (withBytes(head, (at) => engine._web_sound_info(at, head.length, file.size))) {
        guard(() => addLooseSound(file));
      } else {
        await openArchive(file);
      }
    }
  }

  async function openArchive(file) {
    const first = new Uint8Array(await file.slice(0, 4).arrayBuffer());
    if (!withBytes(first, (at) => engine._web_directory_extent(at, file.size))) {
      say(`${file.name} is not an archive: it is shorter than the 4 bytes of a directory's end.`, true);
      return;
    }
    const end = engine._web_extent_end();
    const named = engine._web_extent_entries();
    const cutShort = engine._web_extent_cut_short() !== 0;
    if (end <= 4) {
      say(`${file.name} holds no member: its directory ends at byte ${end}, so the extractor writes nothing.`, true);
      return;
    }
    const count = Math.min(named, MaxRows);
    const rows = [];
    const perPiece = Math.floor(DirectoryPiece / 21);
    for (let start = 0; start < count; start += perPiece) {
      const n = Math.min(perPiece, count - start);
      const piece = new Uint8Array(await file.slice(4 + 21 * start, 4 + 21 * (start + n)).arrayBuffer());
      withBytes(piece, (at) => {
        for (let k = 0; k < n; k += 1) {
          const fate = engine._web_describe_entry(at + 21 * k, file.size);
          rows.push({
            fate,
            offset: engine._web_row_offset(),
            size: engine._web_row_size(),
            name: cBytes(engine._web_row_name()),
            line: cBytes(engine._web_row_line()),
            stop: engine.UTF8ToString(engine._web_row_stop()),
            windows: engine.UTF8ToString(engine._web_row_windows_refusal()),
          });
        }
      });
    }
    if (rows.length === 0 || (cutShort && rows[0].fate >= Fate.Refused)) {
      say(`${file.name} is not an archive: its directory would end at byte ${end}, past the end ` +
        `of the file (${file.size} bytes)${rows.length ? ', and its first entry points outside it' : ''}.`, true);
      return;
    }
    stopPlaying();
    const archive = {
      file,
      name: file.name,
      rows,
      end,
      named,
      cutShort,
      stopAt: rows.findIndex((row) => row.fate >= Fate.Refused),
      later: [],
      laterOnWindows: [],
      sounds: new Map(),
      pictures: new Map(),
      replaced: new Map(),
      messages: new Map(),
      loading: new Set(),
    };
    state.archive = archive;
    sameFiles(archive, false);
    sameFiles(archive, true);
    $('archive').hidden = false;
    $('archive-name').textContent = file.name;
    const notes = [`${rows.length} members.`];
    if (cutShort) {
      notes.push(`The directory names ${named} entries, but the file ends after ${rows.length}: ` +
        'the extractor stops there with “unexpected end of the archive”.');
    } else if (named > rows.length) {
      notes.push(`Only the first ${rows.length} of ${named} entries are shown.`);
    }
    $('archive-note').textContent = notes.join(' ');
    $('rows').scrollTop = 0;
    say(`Opened ${file.name}.`);
    render();
  }

  function sameFiles(archive, windows) {
    engine._web_names_clear();
    for (const row of archive.rows) {
      withBytes(row.name, (at) => engine._web_names_add(at, row.name.length));
    }
    engine._web_later_same_file(windows ? 1 : 0, state.codePage);
    const later = Array.from(new Int32Array(result().buffer));
    if (windows) {
      archive.laterOnWindows = later;
    } else {
      archive.later = later;
    }
  }

  // ---- members ----

  function inFile(row) {
    return row.size >= 0 && (row.offset >>> 0) + row.size <= state.archive.file.size;
  }

  function memberBlob(index) {
    const archive = state.archive;
    const row = archive.rows[index];
    const replaced = archive.replaced.get(index);
    if (replaced) {
      return new Blob([replaced.bytes]);
    }
    const start = row.offset >>> 0;
    return archive.file.slice(start, start + row.size);
  }

  async function memberBytes(index) {
    return new Uint8Array(await memberBlob(index).arrayBuffer());
  }

  function memberSize(index) {
    const replaced = state.archive.replaced.get(index);
    return replaced ? replaced.bytes.length : state.archive.rows[index].size;
  }

  function fileName(index) {
    const name = showName(state.archive.rows[index].name);
    return name === '' ? `member ${index + 1}` : name;
  }

  // The header of each row in view is read when it comes into view, and
  // the whole member for its picture.
  async function load(index) {
    const archive = state.archive;
    if (archive.loading.has(index)) {
      return;
    }
    archive.loading.add(index);
    const row = archive.rows[index];
    if (!archive.sounds.has(index)) {
      let sound = null;
      if (inFile(row)) {
        const head = new Uint8Array(await memberBlob(index).slice(0, 24).arrayBuffer());
        if (withBytes(head, (at) => engine._web_sound_info(at, head.length, row.size))) {
          sound = { frames: engine._web_sound_frames() };
        }
      }
      archive.sounds.set(index, sound);
    }
    const sound = archive.sounds.get(index);
    if (sound && !archive.pictures.has(index)) {
      // A long sound gets no picture rather than a read of all of it.
      let peaks = null;
      if (memberSize(index) <= PictureMax) {
        const bytes = await memberBytes(index);
        if (withBytes(bytes, (at) => engine._web_peaks(at, bytes.length, PictureColumns))) {
          peaks = new Int16Array(result().buffer);
        }
      }
      archive.pictures.set(index, peaks);
    }
    archive.loading.delete(index);
    if (state.archive === archive) {
      render();
    }
  }

  function draw(canvas, peaks) {
    const scale = window.devicePixelRatio || 1;
    canvas.width = PictureColumns * scale;
    canvas.height = 24 * scale;
    const context = canvas.getContext('2d');
    context.scale(scale, scale);
    context.fillStyle = getComputedStyle(document.body).color;
    // Scaled to the sound's own loudest sample, so that a quiet one shows.
    let loudest = 1;
    for (const value of peaks) {
      loudest = Math.max(loudest, Math.abs(value));
    }
    for (let x = 0; x < PictureColumns; x += 1) {
      const low = 12 - (peaks[2 * x] / loudest) * 11;
      const high = 12 - (peaks[2 * x + 1] / loudest) * 11;
      context.fillRect(x, high, 1, Math.max(1, low - high));
    }
  }

  function note(index) {
    const archive = state.archive;
    const row = archive.rows[index];
    const parts = [];
    if (archive.stopAt >= 0 && index > archive.stopAt) {
      parts.push(`Not reached: the extractor stops at #${archive.stopAt + 1}.`);
    }
    if (row.fate === Fate.ToConsole) {
      parts.push('An empty name: the extractor writes this member to standard output, not to a file.');
    } else if (row.fate === Fate.Refused) {
      parts.push(`Refused, its name ${row.stop}: the extractor stops here (exit status 5).`);
    } else if (row.fate === Fate.NegativeSize) {
      parts.push(`It ${row.stop}: the extractor stops here (exit status 100).`);
    } else if (row.fate === Fate.PastTheEnd) {
      parts.push(`Its data runs past the end of the file: the extractor stops here with “${row.stop}” (exit status 100).`);
    }
    if (row.fate <= Fate.ToConsole && row.windows) {
      parts.push(`On Windows refused: ${row.windows}.`);
    }
    if (archive.later[index] >= 0) {
      parts.push(`Overwritten by #${archive.later[index] + 1}, which has the same name.`);
    } else if (archive.laterOnWindows[index] >= 0) {
      parts.push(`On Windows overwritten by #${archive.laterOnWindows[index] + 1}, the same file in code page ${state.codePage}.`);
    }
    const replaced = archive.replaced.get(index);
    if (replaced) {
      parts.push(`Put back from ${replaced.from}: ${seconds(replaced.frames)}, SNR ${replaced.snr < 0 ? 'exact' : `${replaced.snr.toFixed(1)} dB`} against the WAV file.`);
    }
    if (archive.messages.has(index)) {
      parts.push(archive.messages.get(index));
    }
    return parts.join(' ');
  }

  // ---- the table: only the rows in view are made ----

  function cell(tr, text, kind) {
    const td = document.createElement('td');
    if (kind) {
      td.className = kind;
    }
    if (text instanceof Node) {
      td.append(text);
    } else {
      td.textContent = text;
    }
    tr.append(td);
    return td;
  }

  function spacer(height) {
    const tr = document.createElement('tr');
    tr.className = 'spacer';
    const td = document.createElement('td');
    td.colSpan = 8;
    td.style.height = `${height}px`;
    tr.append(td);
    return tr;
  }

  function makeRow(index) {
    const archive = state.archive;
    const row = archive.rows[index];
    const tr = document.createElement('tr');
    tr.dataset.index = String(index);
    tr.dataset.line = showName(row.line);
    const name = showName(row.name);
    cell(tr, String(index + 1), 'number');
    cell(tr, name, 'name');
    cell(tr, String(row.offset), 'number');
    cell(tr, String(row.size), 'number');
    const sound = archive.sounds.get(index);
    const replaced = archive.replaced.get(index);
    const frames = replaced ? replaced.frames : sound ? sound.frames : -1;
    const known = archive.sounds.has(index);
    cell(tr, frames >= 0 ? seconds(frames) : known ? 'data' : '…', 'sound');
    const canvas = document.createElement('canvas');
    canvas.setAttribute('aria-hidden', 'true');
    cell(tr, canvas, 'picture');
    const peaks = archive.pictures.get(index);
    if (peaks) {
      draw(canvas, peaks);
    }
    const noteCell = cell(tr, note(index), 'note');
    if (archive.messages.has(index)) {
      noteCell.classList.add('refusal');
    }
    const actions = cell(tr, '', 'actions');
    const label = name === '' ? `member ${index + 1}` : name;
    if (frames >= 0) {
      const playing = state.playing && state.playing.index === index;
      actions.append(playing ? button('Stop', stopPlaying, `Stop ${label}`) :
        button('Play', () => play(index), `Play ${label}`));
    }
    if (inFile(row) || replaced) {
      actions.append(button('Take out', () => save([memberBlob(index)], fileName(index)), `Take out ${label}`));
    }
    if (frames >= 0) {
      actions.append(button('As WAV', () => takeOutWave(index), `Take out ${label} as WAV`));
      actions.append(button('Put back…', () => chooseWave(index), `Put back a WAV file as ${label}`));
    }
    tr.addEventListener('dragover', (event) => {
      event.preventDefault();
      event.stopPropagation();
      tr.classList.add('target');
    });
    tr.addEventListener('dragleave', () => tr.classList.remove('target'));
    tr.addEventListener('drop', (event) => {
      event.preventDefault();
      event.stopPropagation();
      tr.classList.remove('target');
      const file = event.dataTransfer.files[0];
      if (file) {
        guard(() => putBack(index, file));
      }
    });
    if (!known || (frames >= 0 && !archive.pictures.has(index))) {
      guard(() => load(index));
    }
    return tr;
  }

  let drawing = false;
  function render() {
    if (drawing) {
      return;
    }
    drawing = true;
    requestAnimationFrame(() => {
      drawing = false;
      const archive = state.archive;
      const body = $('table-body');
      if (!archive) {
        body.replaceChildren();
        return;
      }
      const box = $('rows');
      const focused = document.activeElement && document.activeElement.getAttribute('aria-label');
      const count = archive.rows.length;
      const first = Math.max(0, Math.floor(box.scrollTop / RowHeight) - 8);
      const last = Math.min(count, Math.ceil((box.scrollTop + box.clientHeight) / RowHeight) + 8);
      const made = [spacer(first * RowHeight)];
      for (let index = first; index < last; index += 1) {
        made.push(makeRow(index));
      }
      made.push(spacer((count - last) * RowHeight));
      body.replaceChildren(...made);
      // Keyboard users keep their place when a row is made again.
      if (focused) {
        const again = [...body.querySelectorAll('button')].find((b) => b.getAttribute('aria-label') === focused);
        if (again) {
          again.focus({ preventScroll: true });
        }
      }
    });
  }

  // ---- listening and taking out ----

  async function play(index) {
    stopPlaying();
    const bytes = await memberBytes(index);
    if (!withBytes(bytes, (at) => engine._web_listen(at, bytes.length))) {
      say(`${fileName(index)} cannot be played: not enough memory.`, true);
      return;
    }
    const samples = new Float32Array(result().buffer);
    const frames = samples.length / 2;
    if (frames === 0) {
      say(`${fileName(index)} holds no samples.`);
      return;
    }
    if (!state.audio) {
      state.audio = new AudioContext();
    }
    // The browser resamples to the device's rate.
    const buffer = state.audio.createBuffer(2, frames, 44100);
    buffer.copyToChannel(samples.subarray(0, frames), 0);
    buffer.copyToChannel(samples.subarray(frames), 1);
    const source = state.audio.createBufferSource();
    source.buffer = buffer;
    source.connect(state.audio.destination);
    source.addEventListener('ended', () => {
      if (state.playing && state.playing.source === source) {
        state.playing = null;
        render();
      }
    });
    state.playing = { index, source };
    source.start();
    say(`Playing ${fileName(index)} (${seconds(frames)}). Escape stops it.`);
    render();
  }

  function stopPlaying() {
    if (state.playing) {
      const { source } = state.playing;
      state.playing = null;
      source.stop();
      render();
    }
  }

  async function takeOutWave(index) {
    const bytes = await memberBytes(index);
    if (!withBytes(bytes, (at) => engine._web_decode(at, bytes.length))) {
      say(`${fileName(index)} cannot be converted: not enough memory.`, true);
      return;
    }
    save([result()], `${fileName(index)}.wav`);
  }

  async function downloadArchive() {
    const archive = state.archive;
    if (archive.stopAt >= 0) {
      const row = archive.rows[archive.stopAt];
      say(`The extractor stops at #${archive.stopAt + 1} (${row.stop}), so there are no member files to pack.`, true);
      return;
    }
    // The file ends inside the directory: the extractor stops at the entry
    // after the last row, and its list packs nothing.
    if (archive.cutShort) {
      say(`The extractor stops after #${archive.rows.length} (unexpected end of the archive), so there are no member files to pack.`, true);
      return;
    }
    // The members past the rows drawn were never read: an archive of the
    // rows alone would lose them.
    if (archive.named > archive.rows.length) {
      say(`The directory names ${archive.named} entries and only the first ${archive.rows.length} are shown, so an archive of them would lose the rest: not packed.`, true);
      return;
    }
    engine._web_names_clear();
    const sizes = new Float64Array(archive.rows.length);
    archive.rows.forEach((row, index) => {
      withBytes(row.name, (at) => engine._web_names_add(at, row.name.length));
      sizes[index] = memberSize(index);
    });
    const bytes = new Uint8Array(sizes.buffer);
    const ok = withBytes(bytes, (at) => engine._web_new_directory(at, archive.rows.length));
    if (!ok) {
      say(`arcpack would refuse to pack these members: ${showName(cBytes(engine._web_text()))}`, true);
      return;
    }
    const parts = [result()];
    archive.rows.forEach((row, index) => parts.push(memberBlob(index)));
    save(parts, archive.name);
    say(`Packed ${archive.rows.length} members, ${archive.replaced.size} of them put back, as arcpack packs them.`);
  }

  async function downloadZip() {
    const archive = state.archive;
    const end = archive.stopAt >= 0 ? archive.stopAt : archive.rows.length;
    const encoder = new TextEncoder();
    const parts = [];
    engine._web_zip_start();
    for (let index = 0; index < end; index += 1) {
      // The files the extractor leaves: no empty name, the last of a name.
      if (archive.rows[index].fate !== Fate.Written || archive.later[index] >= 0) {
        continue;
      }
      const blob = memberBlob(index);
      let crc = 0;
      for (let start = 0; start < blob.size; start += 8 << 20) {
        const piece = new Uint8Array(await blob.slice(start, start + (8 << 20)).arrayBuffer());
        crc = withBytes(piece, (at) => engine._web_crc32(crc, at, piece.length)) >>> 0;
      }
      const name = encoder.encode(showName(archive.rows[index].name));
      if (!withBytes(name, (at) => engine._web_zip_add(at, name.length, crc, blob.size))) {
        say('These members do not fit in a zip without 64-bit fields.', true);
        return;
      }
      parts.push(result(), blob);
    }
    engine._web_zip_finish();
    parts.push(result());
    save(parts, `${archive.name}.zip`);
  }

  // ---- putting back and coding ----

  let workerUrl = null;
  function startWorker() {
    if (!workerUrl) {
      const text = [$('engine').textContent, '\n', $('worker-source').textContent];
      workerUrl = URL.createObjectURL(new Blob(text, { type: 'text/javascript' }));
    }
    return new Worker(workerUrl);
  }

  // Codes the WAV file in a worker of its own, a stereo sound in two, one
  // channel each, whose codes the left one joins; with a bar (both
  // channels' share), the time left and a cancel button that ends them all.
  // finish gets the answer.
  function code(label, wav, original, frames, channels, finish, cancelled) {
    $('jobs').hidden = false;
    const item = document.createElement('li');
    const title = document.createElement('span');
    title.textContent = label;
    const bar = document.createElement('progress');
    const workers = channels === 2 ? [startWorker(), startWorker()] : [startWorker()];
    bar.max = frames * workers.length;
    bar.value = 0;
    bar.setAttribute('aria-label', `Coding ${label}`);
    const left = document.createElement('span');
    left.className = 'time-left';
    left.textContent = 'starting…';
    const began = performance.now();
    const done = workers.map(() => 0);
    const codes = workers.map(() => null);
    const end = () => {
      workers.forEach((worker) => worker.terminate());
      item.remove();
      $('jobs').hidden = $('job-list').children.length === 0;
    };
    const cancel = button('Cancel', () => {
      end();
      cancelled();
    }, `Cancel coding ${label}`);
    item.append(title, bar, left, cancel);
    $('job-list').append(item);
    workers.forEach((worker, index) => {
      worker.onmessage = (event) => {
        const message = event.data;
        if (message.kind === 'step') {
          done[index] = message.done;
          const sum = done.reduce((a, b) => a + b, 0);
          bar.value = sum;
          const spent = (performance.now() - began) / 1000;
          const rest = sum > 0 ? spent * (bar.max - sum) / sum : 0;
          left.textContent = `about ${Math.ceil(rest)} s left`;
        } else if (message.kind === 'codes' && message.answer === 1) {
          // Once both channels are coded, the right one's codes go to the left.
          codes[index] = message;
          if (codes[0] && codes[1]) {
            workers[1].terminate();
            const { bytes, predictor, stepIndex } = codes[1];
            workers[0].postMessage({ task: 'join', codes: bytes, predictor, stepIndex }, [bytes.buffer]);
          }
        } else {
          // The answer, or a channel's refusal or unchanged sound, which is the sound's.
          end();
          finish(message);
        }
      };
      worker.onerror = (event) => {
        event.preventDefault();
        end();
        say(`Coding ${label} failed: ${event.message || 'the worker stopped'}.`, true);
      };
    });
    if (workers.length === 1) {
      const transfer = original ? [wav.buffer, original.buffer] : [wav.buffer];
      workers[0].postMessage({ task: 'whole', wav, original }, transfer);
    } else {
      // The right channel's worker needs no original: the left one tells an unchanged sound.
      workers[1].postMessage({ task: 'right', wav: wav.slice() });
      const transfer = original ? [wav.buffer, original.buffer] : [wav.buffer];
      workers[0].postMessage({ task: 'left', wav, original }, transfer);
    }
  }

  // wav2qvs's test first, on the page, so that a refused file starts no
  // worker.
  function checkWave(bytes) {
    const frames = withBytes(bytes, (at) => engine._web_check_wave(at, bytes.length));
    return { frames, channels: engine._web_wave_channels(), line: frames ? '' : words() };
  }

  function chooseWave(index) {
    state.putBackRow = index;
    const input = $('put-back-file');
    input.value = '';
    input.click();
  }

  async function putBack(index, file) {
    await ready;
    const archive = state.archive;
    const wav = new Uint8Array(await file.arrayBuffer());
    const check = checkWave(wav);
    if (!check.frames) {
      archive.messages.set(index, `${file.name} not put back: ${check.line}.`);
      say(`${file.name} not put back as ${fileName(index)}: ${check.line}.`, true);
      render();
      return;
    }
    archive.messages.delete(index);
    const original = await memberBytes(index);
    const label = `${file.name} as #${index + 1} ${fileName(index)}`;
    say(`Coding ${label}…`);
    code(label, wav, original, check.frames, check.channels, (answer) => {
      if (state.archive !== archive) {
        return;
      }
      if (answer.answer === 0) {
        archive.messages.set(index, `${file.name} not put back: ${answer.line}.`);
        say(`${file.name} not put back as ${fileName(index)}: ${answer.line}.`, true);
      } else if (answer.answer === 2) {
        archive.messages.set(index, `${file.name}: unchanged, the member's own samples; it stays as it is.`);
        say(`${file.name} holds the member's own samples: ${fileName(index)} stays as it is.`);
      } else {
        archive.replaced.set(index, { bytes: answer.bytes, frames: answer.frames, snr: answer.snr, from: file.name });
        archive.sounds.set(index, { frames: answer.frames });
        archive.pictures.delete(index);
        say(`Put back ${label}. Download archive gives the archive with it.`);
      }
      render();
    }, () => say(`Coding ${label} cancelled: the archive is as it was.`));
  }

  // ---- loose files ----

  function looseItem(file, kind) {
    $('loose').hidden = false;
    const item = document.createElement('li');
    const name = document.createElement('span');
    name.className = 'name';
    name.textContent = `${file.name} (${kind})`;
    const outcome = document.createElement('span');
    outcome.className = 'outcome';
    item.append(name, outcome);
    $('loose-list').append(item);
    return { item, outcome };
  }

  async function addLooseSound(file) {
    const { item, outcome } = looseItem(file, 'QVS');
    const bytes = new Uint8Array(await file.arrayBuffer());
    if (!withBytes(bytes, (at) => engine._web_decode(at, bytes.length))) {
      outcome.textContent = 'not enough memory';
      outcome.classList.add('refusal');
      return;
    }
    const wave = result();
    outcome.textContent = `${seconds((wave.length - 44) / 4)} →`;
    item.append(button(`Download ${file.name}.wav`, () => save([wave], `${file.name}.wav`)));
  }

  async function addLooseWave(file) {
    const { item, outcome } = looseItem(file, 'WAV');
    const wav = new Uint8Array(await file.arrayBuffer());
    const check = checkWave(wav);
    if (!check.frames) {
      outcome.textContent = check.line;
      outcome.classList.add('refusal');
      return;
    }
    const encoded = new TextEncoder().encode(file.name);
    const output = withBytes(encoded, (at) => engine.UTF8ToString(engine._web_qvs_name(at, encoded.length)));
    outcome.textContent = 'coding…';
    code(file.name, wav, null, check.frames, check.channels, (answer) => {
      if (answer.answer === 0) {
        outcome.textContent = answer.line;
        outcome.classList.add('refusal');
        return;
      }
      outcome.textContent = `${seconds(answer.frames)}, SNR ${answer.snr < 0 ? 'exact' : `${answer.snr.toFixed(1)} dB`} →`;
      item.append(button(`Download ${output}`, () => save([answer.bytes], output)));
    }, () => {
      outcome.textContent = 'cancelled';
    });
  }

  // ---- wiring ----

  $('open').addEventListener('change', (event) => {
    const files = [...event.target.files];
    event.target.value = '';
    guard(() => openFiles(files));
  });
  $('put-back-file').addEventListener('change', (event) => {
    const file = event.target.files[0];
    if (file && state.putBackRow >= 0) {
      guard(() => putBack(state.putBackRow, file));
    }
  });
  document.addEventListener('dragover', (event) => {
    event.preventDefault();
    document.body.classList.add('dragging');
  });
  document.addEventListener('dragleave', () => document.body.classList.remove('dragging'));
  document.addEventListener('drop', (event) => {
    event.preventDefault();
    document.body.classList.remove('dragging');
    const files = [...event.dataTransfer.files];
    guard(() => openFiles(files));
  });
  document.addEventListener('keydown', (event) => {
    if (event.key === 'Escape') {
      stopPlaying();
    }
  });
  $('rows').addEventListener('scroll', render);
  window.addEventListener('resize', render);
  $('code-page').addEventListener('change', (event) => {
    state.codePage = Number(event.target.value);
    if (state.archive) {
      guard(() => sameFiles(state.archive, true));
      render();
    }
  });
  $('download-archive').addEventListener('click', () => guard(downloadArchive));
  $('download-zip').addEventListener('click', () => guard(downloadZip));
  ready.then(() => {
    document.body.dataset.ready = 'true';
  }, (error) => say(`The page could not start: ${error}`, true));
})();
