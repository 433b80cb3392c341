// The table service's workbook as the pages show and copy it. XLSX comes with it: the quick window
// imports this module only when a table result is to be shown.
import { WorkbookError, workbookView } from './workbook.js';

// A reply that is not a workbook shows and copies nothing here; the table page says why.
function tableView(tableResult) {
  try {
    return workbookView(tableResult);
  } catch (err) {
    if (err instanceof WorkbookError) return { html: '', text: '' };
    throw err;
  }
}

// Every sheet as an HTML table of plain text cells, each followed by "<p></p>".
export function tablePreview(tableResult) {
  return tableView(tableResult).html;
}

// Every sheet as CSV followed by a line break.
export function tableCopyText(tableResult) {
  return tableView(tableResult).text;
}
