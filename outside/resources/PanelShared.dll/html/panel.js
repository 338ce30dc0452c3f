// The script every page links: hover images of the buttons, row selection in the lists, and the
// sections of a report that open and close. The program writes calls to these functions into the
// markup it generates, so their names and arguments stay as they are.

var swappedImages = [];

// Shows `source` in the image with the given id while the pointer is over it; MM_swapImgRestore
// puts back what was there. The second argument is unused; the fourth asks to remember the image
// for the restore, which every caller does.
function MM_swapImage(id, unused, source, remember) {
  var image = document.getElementById(id);
  if (!image) return;
  if (remember && image.dataset.restoreSrc === undefined) {
    image.dataset.restoreSrc = image.getAttribute("src");
    swappedImages.push(image);
  }
  image.setAttribute("src", source);
}

function MM_swapImgRestore() {
  while (swappedImages.length > 0) {
    var image = swappedImages.pop();
    image.setAttribute("src", image.dataset.restoreSrc);
    delete image.dataset.restoreSrc;
  }
}

// The cells of row i are "row<i>_<column>", columns from 1; a selected row's cells have the class
// "tablerowsselected", the others "tablerows".
var selectedRow = 0;

function setRowClass(row, className) {
  for (var column = 1; ; ++column) {
    var cell = document.getElementById("row" + row + "_" + column);
    if (!cell) return;
    cell.className = className;
  }
}

function MM_selectRow(row) {
  if (selectedRow !== null) setRowClass(selectedRow, "tablerows");
  setRowClass(row, "tablerowsselected");
  selectedRow = row;
}

// A click on a column header sorts the list again; no row stays selected.
function MM_resetSelectRow() {
  if (selectedRow !== null) setRowClass(selectedRow, "tablerows");
  selectedRow = null;
}

// Opens or closes the section that follows a report's heading link: the link is followed by the
// section's DIV, which starts closed. The link's plus image turns into a minus while it is open.
function Toggle(link) {
  var section = link.nextElementSibling;
  while (section && section.tagName !== "DIV") section = section.nextElementSibling;
  if (!section) return;
  var opening = section.style.display === "none";
  section.style.display = opening ? "block" : "none";
  var mark = link.querySelector("img");
  if (mark) mark.setAttribute("src", opening ? "minus.gif" : "plus.gif");
}

// ---- Threat alerts (threat detected, threat removed): the summary and the details view ----
function showAlertDetails() { document.body.classList.add("show-details"); }
function showAlertSummary() { document.body.classList.remove("show-details"); }
// ---- The restoration-finished alert: its summary, or the restoration's details with a way back.
function showRestorationDetails(show) {
  document.getElementById("restore_summary").style.display = show ? "none" : "block";
  document.getElementById("restore_details").style.display = show ? "block" : "none";
}
// ---- The control centre (pages 120 to 124 and 177) ----
// A row's details stand in "details<i>"; the selected row's are shown, the others hidden. The rows
// call MM_selectRow as they are pressed; the details follow once the press reached the page.
function ccShowDetails(row) {
  var spans = document.querySelectorAll("span[id^='details']");
  for (var i = 0; i < spans.length; ++i)
    spans[i].className = spans[i].id === "details" + row ? "expanded" : "collapsed";
}

document.addEventListener("mousedown", function () {
  if (typeof selectedRow === "number") ccShowDetails(selectedRow);
});
