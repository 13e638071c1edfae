// The converter's ES module, quorjet_wasm.js, which the web build puts
// beside these folders at the site's top: the part of it that the
// converter's Worker uses (the npm package's index.d.ts declares the whole).
export default function createQuorjet(): Promise<{
  convertBlob(blob: Blob, name?: string): { script: Blob; console: string; exitCode: number };
}>;
