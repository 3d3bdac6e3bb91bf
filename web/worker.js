// A coding worker: the engine's script runs first in the same blob, then
// this. One sound a worker, or one channel of a stereo sound: the left
// channel's worker then joins the right one's codes to its own. The page
// ends the worker to cancel.
'use strict';
const ready = QvsEngine({
  onCodingStep: (done, frames) => postMessage({ kind: 'step', done, frames }),
});

// The bytes in the engine's memory, or 0 where it cannot grow: nothing is
// written then, over the engine's own data at address 0.
function place(engine, bytes) {
  const at = engine._malloc(Math.max(1, bytes.length));
  if (at !== 0) {
    engine.HEAPU8.set(bytes, at);
  }
  return at;
}

// The refusal the page takes from any task.
function noMemory() {
  postMessage({ kind: 'done', answer: 0, line: 'not enough memory', bytes: new Uint8Array(0) });
}

function result(engine) {
  const at = engine._web_result_data();
  return engine.HEAPU8.slice(at, at + engine._web_result_size());
}

// The answer, its words and Result's bytes, as the page takes them.
function answer(engine, kind, value, extra = {}) {
  const bytes = result(engine);
  postMessage({
    kind,
    answer: value,
    line: engine.UTF8ToString(engine._web_text()),
    snr: engine._web_put_back_snr(),
    frames: engine._web_put_back_frames(),
    bytes,
    ...extra,
  }, [bytes.buffer]);
}

onmessage = async (event) => {
  const engine = await ready;
  const { task, wav, original, codes } = event.data;
  if (task === 'join') {
    const codesAt = place(engine, codes);
    if (codesAt === 0) {
      noMemory();
      return;
    }
    const value = engine._web_join_channels(codesAt, event.data.predictor, event.data.stepIndex);
    engine._free(codesAt);
    answer(engine, 'done', value);
    return;
  }
  const wavAt = place(engine, wav);
  const originalAt = original && wavAt ? place(engine, original) : 0;
  if (wavAt === 0 || (original && originalAt === 0)) {
    engine._free(wavAt);
    noMemory();
    return;
  }
  const originalSize = original ? original.length : 0;
  const value = task === 'whole' ? engine._web_put_back(wavAt, wav.length, originalAt, originalSize) :
    engine._web_put_back_channel(wavAt, wav.length, originalAt, originalSize, task === 'left' ? 0 : 1);
  engine._free(wavAt);
  if (originalAt) {
    engine._free(originalAt);
  }
  if (task === 'whole') {
    answer(engine, 'done', value);
  } else {
    answer(engine, 'codes', value, {
      predictor: engine._web_channel_predictor(),
      stepIndex: engine._web_channel_step_index(),
    });
  }
};
