// The converter in WebAssembly.

/** The converter, once its WebAssembly has started. */
export interface Quorjet {
  /**
   * The script that the quorjet command writes for a folder holding only
   * the table file `bytes`, as its bytes (windows-1252 text); empty for
   * bytes that hold no table.
   */
  convertTable(bytes: Uint8Array): Uint8Array;
}

/** Starts the converter's WebAssembly. */
export function createQuorjet(): Promise<Quorjet>;
