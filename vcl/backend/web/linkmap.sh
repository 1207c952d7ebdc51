#!/bin/sh
# Runs a link command (the launcher of kirpal_web_program's links) with its
# standard output, the linker's map (wasm-ld --print-map), into the file
# named first: asyncify.mjs reads from it where the data holds pointers.
map=$1
shift
exec "$@" >"$map"
