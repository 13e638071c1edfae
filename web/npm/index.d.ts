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

/**
 * The element for pages of one's own, `<quorjet-table src="population.qb.js"
 * stub="1">`: element/quorjet-table.js of this package, served with
 * element/sandbox.html beside it from the page's own origin. `src` names a
 * table's script; `stub` how many variables head the rows. It fires `load`
 * when the table is drawn and `error` when it shows a message instead.
 */
export interface QuorjetTableElement extends HTMLElement {}

declare global {
  interface HTMLElementTagNameMap {
    'quorjet-table': QuorjetTableElement;
  }
}
