#!/usr/bin/env node
// Makes voices.tsv, the reading of every button voice: resource type, id, caption and the
// tone-numbered pinyin that espeak-ng's pinyin voice speaks. pinyin-pro applies the tone sandhi
// (一 before a fourth tone reads yi2); syllables of one word are written together so that espeak
// reads them as a word. The table is committed, so the build never depends on pinyin-pro.
//   node captions.js            writes voices.tsv
//   node captions.js --check    verifies the committed table, exits 1 on any difference
'use strict';
const fs = require('fs');
const path = require('path');
const { pinyin } = require(path.resolve(__dirname, '..', '..', 'node_modules', 'pinyin-pro'));

// Captions split into words.
const VOICES = [
  ['MAIN', 101, ['一年级', '识字']],
  ['MAIN', 102, ['二年级', '识字']],
  ['MAIN', 103, ['三年级', '识字']],
  ['MAIN', 104, ['四年级', '识字']],
  ['MAIN', 105, ['五年级', '识字']],
  ['MAIN', 106, ['六年级', '识字']],
  ['MAIN', 107, ['设置', '软件']],
  ['MAIN', 108, ['关于', '软件']],
  ['MAIN', 109, ['退出', '软件']],
  // The dictation button, in free space on the menu.
  ['MAIN', 110, ['听写', '练习']],
  ['SZ', 101, ['上一字']],
  ['SZ', 102, ['下一字']],
  ['SZ', 103, ['查询']],
  ['SZ', 104, ['返回']],
  // The cheer when a character is written stroke by stroke in the right order.
  ['SZ', 105, ['真棒']],
];

function reading(words) {
  // Sandhi depends on the neighbours, so the caption is read whole and then cut into words.
  const syllables = pinyin(words.join(''), { toneType: 'num', type: 'array', toneSandhi: true });
  const out = [];
  let at = 0;
  for (const word of words) {
    const n = [...word].length;
    out.push(syllables.slice(at, at + n).join(''));
    at += n;
  }
  for (const s of syllables) {
    if (!/^[a-zü]+[1-4]$/.test(s)) throw new Error(`"${words.join('')}": unexpected syllable "${s}"`);
  }
  return out.join(' ');
}

function table() {
  const lines = ['# type\tid\tcaption\tpinyin (made by captions.js; do not edit)'];
  for (const [type, id, words] of VOICES) lines.push([type, id, words.join(''), reading(words)].join('\t'));
  return lines.join('\n') + '\n';
}

const file = path.join(__dirname, 'voices.tsv');
const text = table();
if (process.argv.includes('--check')) {
  const old = fs.existsSync(file) ? fs.readFileSync(file, 'utf8') : '';
  if (old !== text) {
    process.stderr.write('voices.tsv differs from what pinyin-pro reads now; run node captions.js\n');
    process.exit(1);
  }
} else {
  fs.writeFileSync(file, text);
}
