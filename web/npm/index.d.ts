// The converter in WebAssembly.

/** The converter, once its WebAssembly has started. */
export interface Quorjet {
  /**
   * The script that the quorjet command writes for a folder holding only
   * the table file `bytes`, as its bytes (windows-1252 text); empty for
   * bytes that hold no table.
   */
  convertTable(bytes: Uint8Array): Uint8Array;

  /**
   * Converts the table file `name` piece by piece, whatever its size:
   * `read(size)` gives the table's next bytes, at most `size` of them (an
   * empty array at its end); `write(bytes)` takes each next piece of the
   * script, a view of the converter's memory valid only during the call
   * (copy it). The console lines and exit code are the quorjet command's
   * for a folder holding only that table.
   */
  convertPieces(read: (size: number) => Uint8Array, write: (bytes: Uint8Array) => void, name: string): ConvertRun;

  /**
   * convertPieces on a Blob or File, in a Worker (it reads with
   * FileReaderSync); the script given back as a Blob. `name` defaults to
   * the File's name.
   */
  convertBlob(blob: Blob, name?: string): ConvertRun & { script: Blob };
}

/** What a piecewise conversion tells: the console's lines and the exit code. */
export interface ConvertRun {
  console: string;
  exitCode: number;
}

/** Starts the converter's WebAssembly. */
export function createQuorjet(): Promise<Quorjet>;

/**
 * The element for pages of one's own, `<quorjet-table src="population.qb.js"
 * rows="age group" columns="year" pick="sex:2" sort="1:desc" chart="1">`:
 * element/quorjet-table.js of this package, served with element/sandbox.html
 * (and element/vendor/echarts/, for charts) beside it from the page's own
 * origin. `src` names a table's script; the view attributes are those of
 * the viewer's address: `stub` (how many variables head the rows) or `rows`
 * and `columns` (variables by name), `pick` (values ticked, several picks
 * separated by ";"), `sort` (a column from 1, ":desc" for descending) and
 * `chart="1"`. It fires `load` when the table is drawn and `error` when it
 * shows a message instead.
 */
export interface QuorjetTableElement extends HTMLElement {}

declare global {
  interface HTMLElementTagNameMap {
    'quorjet-table': QuorjetTableElement;
  }
}
