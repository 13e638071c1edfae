// The explore panel folded until the reader opens it, so that the table
// comes first on every screen; opened or folded again, it stays so on the
// next visit (kept in this browser).

const FOLDING_KEY = 'quorjet-explore';

// Opens `details` where the reader left it open, and keeps each toggle.
/** @param {HTMLDetailsElement} details */
export function keepFolding(details) {
  try {
    details.open = localStorage.getItem(FOLDING_KEY) === 'open';
  } catch {
    // Storage refused (a page opened from a folder, say): folded.
    details.open = false;
  }
  details.addEventListener('toggle', () => {
    try {
      localStorage.setItem(FOLDING_KEY, details.open ? 'open' : 'folded');
    } catch {
      // Kept for this page only.
    }
  });
}
