// The page's colours: dark or light as the system says, unless the reader
// chose one in `select` (kept in this browser).

const THEME_KEY = 'quorjet-theme';

// Applies the theme kept in this browser and follows `select` from now
// on; `changed` is called after each change.
/**
 * @param {HTMLSelectElement} select
 * @param {() => void} changed
 */
export function startTheme(select, changed) {
  const applyTheme = (theme) => {
    if (theme === 'light' || theme === 'dark') document.documentElement.dataset.theme = theme;
    else delete document.documentElement.dataset.theme;
    select.value = theme;
    changed();
  };
  let savedTheme = 'system';
  try {
    savedTheme = localStorage.getItem(THEME_KEY) ?? 'system';
  } catch {
    // Storage refused (a page opened from a folder, say): as the system.
  }
  applyTheme(savedTheme);
  select.addEventListener('change', () => {
    try {
      localStorage.setItem(THEME_KEY, select.value);
    } catch {
      // Kept for this page only.
    }
    applyTheme(select.value);
  });
}
