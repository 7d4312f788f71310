// node run_wasi.mjs PROGRAM.wasm [ARGS...]: runs a WASI program (the web
// build's stage checker) with its arguments; exits with its status.
import { readFile } from 'node:fs/promises';
import { argv, exit } from 'node:process';
import { WASI } from 'node:wasi';

const wasi = new WASI({ version: 'preview1', args: argv.slice(2), env: {}, returnOnExit: true });
const module = await WebAssembly.compile(await readFile(argv[2]));
// Emscripten's standalone programs also note memory growth; nothing to do.
const imports = { ...wasi.getImportObject(), env: { emscripten_notify_memory_growth() {} } };
const instance = await WebAssembly.instantiate(module, imports);
exit(wasi.start(instance));
