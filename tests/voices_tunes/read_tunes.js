#!/usr/bin/env node
// Reads Standard MIDI Files with the independent reader of npm midi-file and prints, for each,
// one JSON line: format, tracks, ticks per quarter, length in seconds (following every tempo
// change), and per track its name, channels, programs and number of notes.
//   node read_tunes.js <file.mid>...
'use strict';
const fs = require('fs');
const path = require('path');
const { parseMidi } = require(path.resolve(__dirname, '..', '..', 'node_modules', 'midi-file'));

function describe(file) {
  const midi = parseMidi(fs.readFileSync(file));
  const perQuarter = midi.header.ticksPerBeat;
  const tempos = [];  // [tick, microseconds a quarter]
  let endTick = 0;
  const tracks = midi.tracks.map((events) => {
    let tick = 0;
    const t = { name: '', channels: new Set(), programs: [], notes: 0, tempos: 0, endOfTrack: false };
    for (const e of events) {
      tick += e.deltaTime;
      if (e.type === 'trackName') t.name = e.text;
      if (e.type === 'setTempo') { tempos.push([tick, e.microsecondsPerBeat]); t.tempos++; }
      if (e.type === 'programChange') t.programs.push(e.programNumber);
      if (e.channel !== undefined) t.channels.add(e.channel);
      if (e.type === 'noteOn' && e.velocity > 0) t.notes++;
      if (e.type === 'endOfTrack') t.endOfTrack = true;
    }
    endTick = Math.max(endTick, tick);
    return { ...t, channels: [...t.channels] };
  });
  tempos.sort((a, b) => a[0] - b[0]);
  let seconds = 0, at = 0, micros = 500000;
  for (const [tick, m] of tempos) {
    seconds += (tick - at) * micros / perQuarter / 1e6;
    at = tick; micros = m;
  }
  seconds += (endTick - at) * micros / perQuarter / 1e6;
  return { file: path.basename(file), format: midi.header.format, ticksPerQuarter: perQuarter,
           seconds: Math.round(seconds * 1000) / 1000, tracks };
}

for (const file of process.argv.slice(2)) console.log(JSON.stringify(describe(file)));
