// Reads the factory presets file (tab-separated, UTF-8): a header line
// `name description <the seven parameter symbols>`, then one preset per line
// with its name (at most 24 characters), a one-line description and the
// seven values in 0..1, each rounded to float. A malformed file stops the
// build rather than shipping a partial menu.

/**
 * @param {string} text
 * @param {{id: string}[]} parameters in index order
 * @returns {{name: string, description: string, values: Record<string, number>}[]}
 */
export function readFactoryPresets(text, parameters) {
  const lines = text.replace(/^\uFEFF/, '').split(/\r?\n/);
  const header = lines[0].split('\t');
  const expected = ['name', 'description', ...parameters.map((p) => p.id)];
  if (header.length !== expected.length || expected.some((column) => !header.includes(column))) {
    throw new Error(`factory presets: the header must name the columns ${expected.join(', ')}`);
  }
  const presets = [];
  lines.slice(1).forEach((line, i) => {
    if (line.trim() === '') return;
    const where = `factory presets, line ${i + 2}`;
    const fields = line.split('\t');
    if (fields.length !== header.length) throw new Error(`${where}: ${fields.length} fields, ${header.length} expected`);
    const row = Object.fromEntries(header.map((column, k) => [column, fields[k]]));
    if (row.name === '' || [...row.name].length > 24) throw new Error(`${where}: a name of 1 to 24 characters is needed`);
    const values = {};
    for (const { id } of parameters) {
      const value = Number(row[id]);
      if (row[id].trim() === '' || !(value >= 0 && value <= 1)) throw new Error(`${where}: ${id} must be a number in 0..1`);
      values[id] = Math.fround(value);
    }
    presets.push({ name: row.name, description: row.description, values });
  });
  return presets;
}
