// What the converter's generated classic script (quorjet_wasm.js) defines
// in the Worker that loads it: the part of it that the Worker uses (the
// npm package's index.d.ts declares the whole).
declare function createQuorjet(): Promise<{
  convertBlob(blob: Blob, name?: string): { script: Blob; console: string; exitCode: number };
}>;
