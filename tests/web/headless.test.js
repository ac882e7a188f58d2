// The browser build's program under Node against the Linux program, both headless on the same
// script, for pictures that arithmetic faults decide: every shot pixel for pixel. Without a
// browser these are cheap, so they take more fault kinds than the page tests: a power that
// underflows to zero and is divided by, an overflowing product whose reciprocal is zero, a
// factorial that overflows.
'use strict';
const { test } = require('node:test');
const assert = require('node:assert');
const h = require('./harness.js');

const fractal = (typed) => ['key Space', 'text ' + typed, 'key Enter', 'shot picture.png'];
// y_1 drawn, then against y_2 = 0 in -10 < x < 10 with its crossing list.
const limit = (value) => [...Array(7).fill('key Backspace'), 'text ' + value, 'key Enter'];
const graph = (typed) => ['key Space', 'text ' + typed, 'key Enter', 'shot curve.png', 'key y',
                          'text 0', 'key Enter', ...limit('-10'), ...limit('10'),
                          'shot crossings.png'];

const scripts = [
  fractal(':JD[z*z+1/z^200]+rp(60)+k(8)'),
  fractal(':JD[z^99+1/(z^99)]+rp(60)+k(8)'),
  graph('x-1/(999^102*x*x*999)'),
  graph('1/(x*30)!+x/9'),
];
for (const lines of scripts) {
  test(`under Node as on Linux: ${lines[1].slice(5)}`, () => {
    const linux = h.nativeShots(lines);
    const node = h.nodeShots(lines);
    assert.deepStrictEqual(Object.keys(node).sort(), Object.keys(linux).sort());
    for (const name of Object.keys(linux))
      assert.strictEqual(h.differingPixels(node[name].rgb, linux[name].rgb), 0, name);
  });
}
