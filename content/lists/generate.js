#!/usr/bin/env node
// Makes the six default character lists (config/qmt01.ini .. qmt06.ini) from the Jun Da
// character frequency list and the stroke data of hanzi-writer-data, in an easy-to-harder
// teaching order. Deterministic: the same packages give the same bytes.
//   node generate.js            writes the lists into config/
//   node generate.js --check    verifies the committed lists, exits 1 on any difference
'use strict';
const fs = require('fs');
const path = require('path');

const root = path.resolve(__dirname, '..', '..');
const configDir = path.join(root, 'config');
const modules = path.join(root, 'node_modules');

// Records per grade; ids run from 101 upwards without gaps.
const GRADE_SIZES = [349, 629, 575, 356, 390, 334];
// The frequency list holds a few traditional characters that GBK also encodes; each gives its
// place to a common simplified character chosen by a teacher for that grade, so no id moves.
const REPLACED = { 於: '霜', 後: '驼' };
// Characters whose place is fixed: grade, 0-based position in id order, character.
const FIXED = [
  [1, 0, '一'], [1, 1, '二'], [1, 2, '三'], [1, 3, '十'], [1, 4, '木'], [1, 5, '禾'], [1, 6, '上'],
  [1, 20, '米'], [1, 235, '米'],
  [2, 0, '宜'],
  [3, 138, '阔'], [3, 165, '阔'],
];

// Every character that GBK holds in two bytes.
function gbkCharacters() {
  const decoder = new TextDecoder('gbk', { fatal: true });
  const set = new Set();
  for (let lead = 0x81; lead <= 0xfe; lead++) {
    for (let trail = 0x40; trail <= 0xfe; trail++) {
      if (trail === 0x7f) continue;
      try {
        const ch = decoder.decode(Uint8Array.of(lead, trail));
        if ([...ch].length === 1 && ch.codePointAt(0) >= 0x4e00 && ch.codePointAt(0) <= 0x9fff) set.add(ch);
      } catch (e) { /* not a character */ }
    }
  }
  return set;
}

function encodeGbk(text, table) {
  const out = [];
  for (const ch of text) {
    const code = ch.codePointAt(0);
    if (code < 0x80) out.push(code);
    else {
      const bytes = table.get(ch);
      if (!bytes) throw new Error(`"${ch}" is not a GBK character`);
      out.push(bytes[0], bytes[1]);
    }
  }
  return out;
}

function gbkTable() {
  const decoder = new TextDecoder('gbk', { fatal: true });
  const table = new Map();
  for (let lead = 0x81; lead <= 0xfe; lead++) {
    for (let trail = 0x40; trail <= 0xfe; trail++) {
      if (trail === 0x7f) continue;
      try {
        const ch = decoder.decode(Uint8Array.of(lead, trail));
        if (!table.has(ch)) table.set(ch, [lead, trail]);
      } catch (e) { /* skip */ }
    }
  }
  return table;
}

function strokeCount(ch) {
  const file = path.join(modules, 'hanzi-writer-data', `${ch}.json`);
  if (!fs.existsSync(file)) return 0;
  return JSON.parse(fs.readFileSync(file, 'utf8')).strokes.length;
}

function frequencyList() {
  const text = require(path.join(modules, 'hanzi', 'lib', 'data', 'frequencyjunda.txt.js'));
  return text.split('\n').map((line) => line.split('\t')).filter((f) => f.length > 2).map((f) => f[1]);
}

function buildGrades() {
  const gbk = gbkCharacters();
  const fixed = new Set(FIXED.map((f) => f[2]));
  const distinctNeeded = GRADE_SIZES.reduce((a, b) => a + b, 0) - (FIXED.length - fixed.size);
  const pool = [];
  const seen = new Set();
  for (const ch of frequencyList()) {
    if (pool.length + fixed.size >= distinctNeeded) break;
    if (seen.has(ch) || fixed.has(ch) || !gbk.has(ch)) continue;
    const strokes = strokeCount(ch);
    if (strokes === 0) continue;
    seen.add(ch);
    pool.push({ ch, rank: pool.length, strokes });
  }
  // Easy first: frequent characters with few strokes. The rank dominates; strokes break near-ties.
  const score = (c) => c.rank / pool.length * 10 + c.strokes * 0.35;
  pool.sort((a, b) => score(a) - score(b) || a.rank - b.rank);

  const grades = [];
  let next = 0;
  for (let g = 1; g <= 6; g++) {
    const slots = new Array(GRADE_SIZES[g - 1]).fill(null);
    for (const [fg, pos, ch] of FIXED) if (fg === g) slots[pos] = ch;
    for (let i = 0; i < slots.length; i++) if (slots[i] === null) slots[i] = pool[next++].ch;
    grades.push(slots);
  }
  if (next !== pool.length) throw new Error(`pool mismatch: used ${next} of ${pool.length}`);
  const used = new Set(grades.flat());
  for (const [old, simplified] of Object.entries(REPLACED)) {
    if (used.has(simplified)) throw new Error(`${simplified} is already in a list`);
    if (!used.has(old)) throw new Error(`${old} is in no list: its replacement is not needed`);
    if (strokeCount(simplified) === 0) throw new Error(`${simplified} has no stroke data`);
  }
  return grades.map((slots) => slots.map((ch) => REPLACED[ch] || ch));
}

function render(grade, slots, table) {
  const records = slots.map((ch, i) => `${101 + i},${ch}`);
  if (grade === 1) {
    // Grade 1 teaches 禾 (106) before 木 (105).
    [records[4], records[5]] = [records[5], records[4]];
  }
  const lead = grade === 1 ? '' : ' ';
  return Buffer.from(encodeGbk(records.map((r) => lead + r).join('\r\n'), table));
}

function main() {
  const check = process.argv.includes('--check');
  const table = gbkTable();
  const grades = buildGrades();
  let failed = false;
  grades.forEach((slots, i) => {
    const file = path.join(configDir, `qmt0${i + 1}.ini`);
    const bytes = render(i + 1, slots, table);
    if (check) {
      const have = fs.existsSync(file) ? fs.readFileSync(file) : null;
      if (!have || !have.equals(bytes)) {
        console.error(`${file}: differs from what the generator makes`);
        failed = true;
      } else {
        console.log(`${file}: ok (${slots.length} records, ${bytes.length} bytes)`);
      }
    } else {
      fs.writeFileSync(file, bytes);
      console.log(`${file}: ${slots.length} records, ${bytes.length} bytes`);
    }
  });
  process.exit(failed ? 1 : 0);
}

main();
