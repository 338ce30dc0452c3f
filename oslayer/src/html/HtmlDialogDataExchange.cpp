// The data exchanges of an HTML dialog's elements (os/HtmlDialog.h).
#include "os/HtmlDialog.h"

namespace os {

namespace {

// Only an exchange that is present and has m_bSaveAndValidate set reads from the page; a null
// exchange writes into it.
bool saving(const CDataExchange* exchange) { return exchange != nullptr && exchange->m_bSaveAndValidate != FALSE; }

}  // namespace

void CDHtmlDialog::DDX_DHtml_ElementText(CDataExchange* exchange, LPCWSTR id, DISPID property, std::wstring& value) {
    // Only the innerHTML and innerText properties are exchanged; any other property leaves both
    // sides unchanged.
    if (property == DISPID_IHTMLELEMENT_INNERHTML) {
        DDX_DHtml_ElementInnerHtml(exchange, id, value);
    } else if (property == DISPID_IHTMLELEMENT_INNERTEXT) {
        DDX_DHtml_ElementInnerText(exchange, id, value);
    }
}

void CDHtmlDialog::DDX_DHtml_ElementInnerText(CDataExchange* exchange, LPCWSTR id, std::wstring& value) {
    IHTMLElement element = GetElement(id);
    // With no such element, or no page yet, the value stays as it is in both directions.
    if (!element) return;
    if (saving(exchange)) {
        value = element.innerText();
    } else {
        element.setInnerText(value);
    }
}

void CDHtmlDialog::DDX_DHtml_ElementInnerHtml(CDataExchange* exchange, LPCWSTR id, std::wstring& value) {
    IHTMLElement element = GetElement(id);
    if (!element) return;
    if (saving(exchange)) {
        value = element.innerHTML();
    } else {
        element.setInnerHTML(value);
    }
}

void CDHtmlDialog::DDX_DHtml_ElementValue(CDataExchange* exchange, LPCWSTR id, std::wstring& value) {
    IHTMLElement element = GetElement(id);
    if (!element) return;
    if (saving(exchange)) {
        value = element.value();
    } else {
        element.setValue(value);
    }
}

void CDHtmlDialog::DDX_DHtml_CheckBox(CDataExchange* exchange, LPCWSTR id, int& value) {
    IHTMLElement element = GetElement(id);
    if (!element) return;
    if (saving(exchange)) {
        // Reads as 1 or 0, and any non-zero value checks the box.
        value = element.checked() ? 1 : 0;
    } else {
        element.setChecked(value != 0);
    }
}

void CDHtmlDialog::DDX_DHtml_SelectValue(CDataExchange* exchange, LPCWSTR id, std::wstring& value) {
    IHTMLElement element = GetElement(id);
    // An element that is not a select is left out, as if missing.
    if (!element || element.tagName() != L"select") return;
    if (saving(exchange)) {
        value = element.value();
    } else {
        element.setValue(value);
    }
}

void CDHtmlDialog::DDX_DHtml_SelectIndex(CDataExchange* exchange, LPCWSTR id, long& index) {
    IHTMLElement element = GetElement(id);
    if (!element || element.tagName() != L"select") return;
    if (saving(exchange)) {
        index = element.selectedIndex();
    } else {
        element.setSelectedIndex(index);
    }
}

}  // namespace os
