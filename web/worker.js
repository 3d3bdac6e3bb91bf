// A coding worker: the engine's script runs first in the same blob, then
// this. One sound a worker; the page ends the worker to cancel.
'use strict';
const ready = QvsEngine({
  onCodingStep: (done, frames) => postMessage({ kind: 'step', done, frames }),
});

function place(engine, bytes) {
  const at = engine._malloc(Math.max(1, bytes.length));
  engine.HEAPU8.set(bytes, at);
  return at;
}

onmessage = async (event) => {
  const engine = await ready;
  const { wav, original } = event.data;
  const wavAt = place(engine, wav);
  const originalAt = original ? place(engine, original) : 0;
  const answer = engine._web_put_back(wavAt, wav.length, originalAt, original ? original.length : 0);
  engine._free(wavAt);
  if (originalAt) {
    engine._free(originalAt);
  }
  const at = engine._web_result_data();
  const bytes = engine.HEAPU8.slice(at, at + engine._web_result_size());
  postMessage({
    kind: 'done',
    answer,
    line: engine.UTF8ToString(engine._web_text()),
    snr: engine._web_put_back_snr(),
    frames: engine._web_put_back_frames(),
    bytes,
  }, [bytes.buffer]);
};
