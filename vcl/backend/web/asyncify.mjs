// Which functions of a program can be on the stack when it waits, read from
// its WebAssembly: those that call the wait (an EM_ASYNC_JS import) and,
// backwards, every function that calls one of them, directly, through the
// table (call_indirect, which reaches only table functions of its type) or
// through an exception trampoline (invoke_*, which calls a table function of
// the type its name spells). ASYNCIFY need instrument only these
// (ASYNCIFY_ONLY): left to itself it counts every indirect call and every
// trampoline as able to wait, which is nearly the whole program.
//
//   node asyncify.mjs list PROGRAM.wasm LIST   writes the functions' names,
//       one a line, for -sASYNCIFY_ONLY=@LIST; PROGRAM.wasm is the program
//       linked as it ships but with its names (--profiling-funcs)
//   node asyncify.mjs check PROGRAM.wasm       fails, naming how many, when a
//       function that can reach the wait is left uninstrumented; says how
//       many are instrumented of how many
import fs from 'node:fs';

// The imports that suspend: emscripten's EM_ASYNC_JS functions, and its own
// that wait (emcc.py's DEFAULT_ASYNCIFY_IMPORTS, of which a program of ours
// uses none today).
const WAITS = [/^__asyncjs__/, /^emscripten_sleep$/, /^emscripten_wget/, /^emscripten_idb_/,
               /^SDL_Delay$/, /^emscripten_scan_registers$/, /^emscripten_lazy_load_code$/,
               /^emscripten_fiber_swap$/, /^_emval_await$/, /^_dlopen_js$/];

const VALTYPES = { 0x7f: 'i32', 0x7e: 'i64', 0x7d: 'f32', 0x7c: 'f64' };
const INVOKE_TYPES = { i: 'i32', j: 'i64', f: 'f32', d: 'f64' };

class Reader {
  constructor(bytes, at = 0) { this.b = bytes; this.p = at; }
  byte() { return this.b[this.p++]; }
  u32() {
    let result = 0, shift = 0, x;
    do { x = this.b[this.p++]; result += (x & 0x7f) * 2 ** shift; shift += 7; } while (x & 0x80);
    return result;
  }
  skipLeb() { while (this.b[this.p++] & 0x80); }
  name() { const n = this.u32(); const s = this.b.toString('utf8', this.p, this.p + n); this.p += n; return s; }
  limits() { const flags = this.byte(); this.u32(); if (flags & 1) this.u32(); }
}

// The module's functions (imports first, as the index space has them), each
// with its type, its direct calls, the types it calls indirectly and the
// globals it reads; the table's functions, the exports, the names.
export function readModule(file) {
  const bytes = fs.readFileSync(file);
  if (bytes.readUInt32LE(0) !== 0x6d736100) throw new Error(`${file} is no WebAssembly module`);
  const r = new Reader(bytes, 8);
  const types = [], functions = [], table = new Map(), exports = new Map(), names = new Map();
  const segments = [];
  let imported = 0;
  while (r.p < bytes.length) {
    const id = r.byte(), size = r.u32(), end = r.p + size;
    if (id === 1) {
      for (let n = r.u32(); n > 0; --n) {
        if (r.byte() !== 0x60) throw new Error('a type that is no function type');
        const params = [], results = [];
        for (let k = r.u32(); k > 0; --k) params.push(VALTYPES[r.byte()]);
        for (let k = r.u32(); k > 0; --k) results.push(VALTYPES[r.byte()]);
        types.push({ params, results, key: `${params.join(',')}->${results.join(',')}` });
      }
    } else if (id === 2) {
      for (let n = r.u32(); n > 0; --n) {
        const module = r.name(), field = r.name(), kind = r.byte();
        if (kind === 0) functions.push({ index: functions.length, type: r.u32(), module, field, imported: true });
        else if (kind === 1) { r.byte(); r.limits(); }
        else if (kind === 2) r.limits();
        else if (kind === 3) { r.byte(); r.byte(); }
      }
      imported = functions.length;
    } else if (id === 3) {
      for (let n = r.u32(); n > 0; --n)
        functions.push({ index: functions.length, type: r.u32(), calls: [], indirect: [], globals: new Set(),
                         pointers: new Set() });
    } else if (id === 7) {
      for (let n = r.u32(); n > 0; --n) {
        const name = r.name(), kind = r.byte(), index = r.u32();
        if (kind === 0) exports.set(name, index);
      }
    } else if (id === 9) {
      for (let n = r.u32(); n > 0; --n) {
        const flags = r.u32();
        if (flags !== 0) throw new Error(`an element segment of kind ${flags}, which this reader does not know`);
        let slot = readExpression(r);
        for (let k = r.u32(); k > 0; --k) table.set(slot++, r.u32());
      }
    } else if (id === 10) {
      const count = r.u32();
      for (let i = 0; i < count; ++i) {
        const bodySize = r.u32(), bodyEnd = r.p + bodySize;
        for (let k = r.u32(); k > 0; --k) { r.u32(); r.byte(); }
        scanBody(r, bodyEnd, functions[imported + i], functions, types);
        r.p = bodyEnd;
      }
    } else if (id === 11) {
      // Function pointers kept in memory from the start (vtables, tables of
      // callbacks): every aligned word, which may take in a few more.
      for (let n = r.u32(); n > 0; --n) {
        const flags = r.u32();
        let at = 0;
        if (flags === 2) r.u32();
        if (flags !== 1) {
          if (r.byte() !== 0x41) throw new Error('a data segment whose offset is no constant');
          at = r.u32();
          if (r.byte() !== 0x0b) throw new Error('a data segment whose offset is no constant');
        }
        const size = r.u32();
        segments.push({ at, offset: r.p, size });
        r.p += size;
      }
    } else if (id === 0) {
      if (r.name() === 'name') {
        while (r.p < end) {
          const sub = r.byte(), subSize = r.u32(), subEnd = r.p + subSize;
          if (sub === 1) for (let n = r.u32(); n > 0; --n) { const index = r.u32(); names.set(index, r.name()); }
          r.p = subEnd;
        }
      }
    }
    r.p = end;
  }
  const module = { types, functions, imported, table, exports, names, segments, bytes };
  module.dataWords = dataWords(module, [[0, 2 ** 32]]);
  return module;
}

// The aligned words of the module's data within the given [address, size]
// ranges.
function dataWords(module, ranges) {
  const words = new Set();
  for (const { at, offset, size } of module.segments) {
    for (const [start, length] of ranges) {
      const from = Math.max(at, start), to = Math.min(at + size, start + length);
      for (let a = from + ((4 - (from % 4)) % 4); a + 4 <= to; a += 4)
        words.add(module.bytes.readUInt32LE(offset + a - at));
    }
  }
  return words;
}

// Narrows the data that may hold function pointers to what the linker's map
// (wasm-ld --print-map) puts there from the program's objects, but for the
// input sections that hold none: merged strings, type names, and those whose
// object's name matches `inert` (the embedded resources, hundreds of
// kilobytes of pixels whose words would pass for table indexes).
export function narrowData(module, mapText, inert) {
  const ranges = [];
  for (const line of mapText.split('\n')) {
    const [addr, , size, input] = line.trim().split(/\s+/);
    if (!input || !/^[0-9a-f]+$/.test(addr) || !input.includes(':(')) continue;
    if (input.startsWith('<internal>:') || input.includes('(.rodata._ZTS') || (inert && inert.test(input))) continue;
    ranges.push([parseInt(addr, 16), parseInt(size, 16)]);
  }
  if (ranges.length === 0) throw new Error('the linker map names no input sections');
  module.dataWords = dataWords(module, ranges);
}

// An element segment's offset, a constant.
function readExpression(r) {
  if (r.byte() !== 0x41) throw new Error('an element segment whose offset is no constant');
  const at = r.u32();
  if (r.byte() !== 0x0b) throw new Error('an element segment whose offset is no constant');
  return at;
}

// Walks one body's instructions, keeping what matters here: its direct
// calls, each with the table index its first operand is when that is a
// constant (an exception trampoline's callee, as the compiler writes it), the
// types of its indirect calls, the globals it reads, and the constants that
// may be function pointers (any not taken by arithmetic, a comparison or an
// address). The operand stack is followed only as far as constants go.
function scanBody(r, end, f, functions, types) {
  const UNKNOWN = null;
  const stack = [];
  const frames = [];  // [height, results] of each block
  let dead = false;  // after br, return, unreachable: until the block ends
  const pop = n => { for (let k = 0; k < n; ++k) stack.pop(); };
  const popValue = () => (stack.length ? stack.pop() : UNKNOWN);
  const escape = v => { if (v !== UNKNOWN && v !== undefined) f.pointers.add(v); };
  const popEscaping = n => { for (let k = 0; k < n; ++k) escape(popValue()); };
  const push = (n, v = UNKNOWN) => { for (let k = 0; k < n; ++k) stack.push(v); };
  const blockResults = () => {
    const t = r.b[r.p];
    if (t === 0x40) { r.p++; return 0; }
    if (VALTYPES[t]) { r.p++; return 1; }
    throw new Error(`a block of a type index in function ${f.index}, which this reader does not know`);
  };
  while (r.p < end) {
    const op = r.byte();
    if (op === 0x02 || op === 0x03) { frames.push([stack.length, blockResults(), dead]); continue; }
    if (op === 0x04) { const n = blockResults(); popValue(); frames.push([stack.length, n, dead]); continue; }
    if (op === 0x05) { const [h] = frames[frames.length - 1]; stack.length = h; dead = frames[frames.length - 1][2]; continue; }
    if (op === 0x0b) {
      const frame = frames.pop();
      if (!frame) break;
      stack.length = frame[0];
      push(frame[1]);
      dead = frame[2];
      continue;
    }
    if (op === 0x10) {
      const callee = r.u32();
      const type = types[functions[callee].type];
      const n = type.params.length;
      const args = stack.splice(Math.max(0, stack.length - n), n);
      const target = functions[callee];
      const trampoline = target.imported && target.field.startsWith('invoke_');
      if (!dead) f.calls.push([callee, trampoline && args.length === n ? args[0] : UNKNOWN]);
      args.forEach((v, k) => { if (!(trampoline && k === 0)) escape(v); });
      push(type.results.length);
      continue;
    }
    if (op === 0x11) {
      const typeIndex = r.u32();
      r.skipLeb();
      if (!dead) f.indirect.push(typeIndex);
      popValue();
      popEscaping(types[typeIndex].params.length);
      push(types[typeIndex].results.length);
      continue;
    }
    if (op === 0x00 || op === 0x0f) { dead = true; stack.length = frames.length ? frames[frames.length - 1][0] : 0; continue; }
    if (op === 0x0c) { r.skipLeb(); dead = true; stack.length = frames.length ? frames[frames.length - 1][0] : 0; continue; }
    if (op === 0x0e) { for (let k = r.u32() + 1; k > 0; --k) r.skipLeb(); dead = true; stack.length = frames.length ? frames[frames.length - 1][0] : 0; continue; }
    if (op === 0x0d) { r.skipLeb(); popValue(); continue; }
    if (op === 0x01) continue;
    if (op === 0x1a) { escape(popValue()); continue; }
    if (op === 0x1b) { popValue(); const b = popValue(), a = popValue(); escape(a); escape(b); push(1); continue; }
    if (op === 0x1c) { for (let k = r.u32(); k > 0; --k) r.byte(); popValue(); const b = popValue(), a = popValue(); escape(a); escape(b); push(1); continue; }
    if (op === 0x20) { r.skipLeb(); push(1); continue; }
    if (op === 0x21) { r.skipLeb(); escape(popValue()); continue; }
    if (op === 0x22) { r.skipLeb(); escape(popValue()); push(1); continue; }
    if (op === 0x23) { f.globals.add(r.u32()); push(1); continue; }
    if (op === 0x24) { f.globals.add(~r.u32()); escape(popValue()); continue; }  // a write, apart from reads
    if (op === 0x25) { r.skipLeb(); pop(1); push(1); continue; }
    if (op === 0x26) { r.skipLeb(); escape(popValue()); pop(1); continue; }
    if (op >= 0x28 && op <= 0x35) { r.skipLeb(); r.skipLeb(); pop(1); push(1); continue; }
    if (op >= 0x36 && op <= 0x3e) { r.skipLeb(); r.skipLeb(); escape(popValue()); pop(1); continue; }
    if (op === 0x3f) { r.skipLeb(); push(1); continue; }
    if (op === 0x40) { r.skipLeb(); pop(1); push(1); continue; }
    if (op === 0x41) {
      let result = 0, shift = 0, x;
      do { x = r.byte(); result |= (x & 0x7f) << shift; shift += 7; } while (x & 0x80);
      if (shift < 32 && (x & 0x40)) result |= -1 << shift;
      push(1, result);
      continue;
    }
    if (op === 0x42) { r.skipLeb(); push(1); continue; }
    if (op === 0x43) { r.p += 4; push(1); continue; }
    if (op === 0x44) { r.p += 8; push(1); continue; }
    if (op === 0x45 || op === 0x50 || (op >= 0x67 && op <= 0x69) || (op >= 0x79 && op <= 0x7b) ||
        (op >= 0x8b && op <= 0x91) || (op >= 0x99 && op <= 0x9f) || (op >= 0xa7 && op <= 0xc4)) { pop(1); push(1); continue; }
    if ((op >= 0x46 && op <= 0x4f) || (op >= 0x51 && op <= 0x66) || (op >= 0x6a && op <= 0x78) ||
        (op >= 0x7c && op <= 0x8a) || (op >= 0x92 && op <= 0x98) || (op >= 0xa0 && op <= 0xa6)) { pop(2); push(1); continue; }
    if (op === 0xd0) { r.byte(); push(1); continue; }
    if (op === 0xd1) { pop(1); push(1); continue; }
    if (op === 0xd2) { r.skipLeb(); push(1); continue; }
    if (op === 0xfc) {
      const sub = r.u32();
      if (sub <= 7) { pop(1); push(1); continue; }
      const shape = { 8: [2, 3, 0], 9: [1, 0, 0], 10: [2, 3, 0], 11: [1, 3, 0], 12: [2, 3, 0], 13: [1, 0, 0],
                      14: [2, 3, 0], 15: [1, 2, 1], 16: [1, 0, 1], 17: [1, 3, 0] }[sub];
      if (shape === undefined) throw new Error(`the instruction 0xfc ${sub}, which this reader does not know`);
      for (let k = 0; k < shape[0]; ++k) r.skipLeb();
      pop(shape[1]);
      push(shape[2]);
      continue;
    }
    throw new Error(`the opcode 0x${op.toString(16)} in function ${f.index}, which this reader does not know`);
  }
}

// The type an exception trampoline calls: invoke_vii calls a table function
// that takes two i32 and returns nothing.
function invokedType(field) {
  const letters = field.slice('invoke_'.length);
  const results = letters[0] === 'v' ? [] : [INVOKE_TYPES[letters[0]]];
  return `${[...letters.slice(1)].map(l => INVOKE_TYPES[l]).join(',')}->${results.join(',')}`;
}

// The functions that can be on the stack at a wait, as a set of indexes. An
// indirect call, or a trampoline whose callee is no constant, may reach any
// table function of its type whose index the program keeps somewhere: in its
// data, or as a constant it stores, passes or returns.
export function waiting(module) {
  const { types, functions, table, dataWords } = module;
  const kept = new Set(dataWords);
  for (const f of functions) if (!f.imported) for (const v of f.pointers) kept.add(v >>> 0);
  const keptByType = new Map();
  for (const [slot, index] of table) {
    if (!kept.has(slot)) continue;
    const type = types[functions[index].type].key;
    if (!keptByType.has(type)) keptByType.set(type, []);
    keptByType.get(type).push(index);
  }
  // callers[f]: the functions that may call f.
  const callers = functions.map(() => new Set());
  const waits = [];
  for (const f of functions) {
    if (f.imported) {
      if (f.module === 'env' && WAITS.some(w => w.test(f.field))) waits.push(f.index);
      continue;
    }
    for (const [callee, first] of f.calls) {
      callers[callee].add(f.index);
      const target = functions[callee];
      if (!target.imported || !target.field.startsWith('invoke_')) continue;
      if (first !== null && table.has(first >>> 0)) callers[table.get(first >>> 0)].add(f.index);
      else for (const t of keptByType.get(invokedType(target.field)) || []) callers[t].add(f.index);
    }
    for (const typeIndex of f.indirect)
      for (const t of keptByType.get(types[typeIndex].key) || []) callers[t].add(f.index);
  }
  const reached = new Set(waits);
  const todo = [...waits];
  while (todo.length) {
    for (const caller of callers[todo.pop()]) {
      if (!reached.has(caller)) {
        reached.add(caller);
        todo.push(caller);
      }
    }
  }
  for (const w of waits) reached.delete(w);
  return { set: reached, waits: waits.map(w => functions[w].field) };
}

// The functions ASYNCIFY instrumented: those that read its state, the
// global its asyncify_start_unwind sets first.
export function instrumented(module) {
  const start = module.exports.get('asyncify_start_unwind');
  if (start === undefined) return null;
  const sets = [...module.functions[start].globals].filter(g => g < 0);
  const state = ~sets[0];
  const own = new Set([...module.exports].filter(([name]) => name.startsWith('asyncify_')).map(([, i]) => i));
  return new Set(module.functions.filter(f => !f.imported && !own.has(f.index) && f.globals.has(state))
                                 .map(f => f.index));
}

// A name as the list gives it to emscripten, one a line. emcc reads '.' as a
// space, '#' as '&', '?' as ','; binaryen splits the list at commas outside
// brackets that pair up, and reads '*' as a wildcard, which matches itself
// too but makes its matching backtrack, and crash where a function's whole
// name ends just before it. So a name is given whole where its brackets pair
// up, it holds none of those three, no comma outside brackets and at most 16 '*',
// each inside brackets (where no name ends); any other is cut at the longest
// start before the first of them whose brackets pair up, and ends in a
// wildcard, which takes in a few more functions (overloads, say), never fewer.
function listed(name) {
  let depth = 0, cut = 0, stars = 0, whole = true;
  for (let i = 0; i < name.length && whole; ++i) {
    const c = name[i];
    if (depth === 0) cut = i;
    if ('.#?'.includes(c) || (c === ',' && depth === 0) || (c === '*' && (depth === 0 || ++stars > 16)))
      whole = false;
    depth += '([{<'.includes(c) ? 1 : ')]}>'.includes(c) ? -1 : 0;
  }
  if (whole && depth === 0) return name;
  if (cut > 0) return name.slice(0, cut) + '*';
  return name;  // nothing of it pairs up: as it is, as emcc takes any name
}

function main() {
  const args = process.argv.slice(2);
  const option = (name) => {
    const at = args.indexOf(name);
    if (at < 0) return undefined;
    const [, value] = args.splice(at, 2);
    return value;
  };
  const inert = option('--inert');
  const mapFile = option('--map');
  const namedFile = option('--names');
  const [mode, file, out] = args;
  if (!((mode === 'list' && out) || (mode === 'check' && file))) {
    console.error('usage: node asyncify.mjs list PROGRAM.wasm LIST | check PROGRAM.wasm\n' +
                  '    [--map LINK_MAP [--inert OBJECT_REGEX]] [--names NAMED.wasm]');
    process.exit(2);
  }
  const module = readModule(file);
  if (mapFile) narrowData(module, fs.readFileSync(mapFile, 'utf8'), inert && new RegExp(inert));
  const { set, waits } = waiting(module);
  if (waits.length === 0) {
    console.error(`${file}: no function waits (no EM_ASYNC_JS import), so ASYNCIFY has nothing to keep`);
    process.exit(1);
  }
  const defined = module.functions.length - module.imported;
  if (mode === 'list') {
    const unnamed = [...set].filter(i => !module.names.has(i));
    if (unnamed.length) {
      console.error(`${file}: ${unnamed.length} of the functions that can wait have no name: link it with --profiling-funcs`);
      process.exit(1);
    }
    const lines = [...new Set([...set].map(i => listed(module.names.get(i))))].sort();
    fs.writeFileSync(out, lines.join('\n') + '\n');
    console.log(`ASYNCIFY list: ${set.size} of ${defined} functions can reach ${waits.join(', ')}`);
    return;
  }
  const done = instrumented(module);
  if (done === null) {
    console.error(`${file}: not built with ASYNCIFY, yet it calls ${waits.join(', ')}`);
    process.exit(1);
  }
  const missing = [...set].filter(i => !done.has(i));
  if (missing.length) {
    // The program linked with names has the same functions in the same order.
    const names = namedFile ? readModule(namedFile).names : new Map();
    const shown = missing.slice(0, 20).map(i => names.get(i) || `function ${i}`);
    console.error(`${file}: ${missing.length} functions that can reach ${waits.join(', ')} are not ` +
                  `instrumented by ASYNCIFY, so a wait through them would break the program; the ` +
                  `ASYNCIFY_ONLY list left out:\n  ${shown.join('\n  ')}`);
    process.exit(1);
  }
  console.log(`ASYNCIFY: ${done.size} of ${defined} functions instrumented, all ${set.size} that can wait among them`);
}

if (import.meta.url === `file://${process.argv[1]}`) main();
