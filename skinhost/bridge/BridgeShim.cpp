/*
 * Builds the JavaScript that connects a skin page with the program; the C++ part just fills four
 * marks in a fixed text. The script gives the page external.execCmd, which sends synchronous
 * requests, and gives the program __qzhost, whose functions act when called with the load's key. A
 * command's answer goes through finish, which runs the scripts that came with it, reads a value
 * from the page if the program asked for one, sends that back, and repeats until a plain result is
 * left. Mouse events, script errors, row loading and item navigation use the same request path.
 */
#include "skinhost/bridge/BridgeShim.h"

#include "skinhost/bridge/JsonText.h"

#include <string_view>

namespace {

// Page scripts run after this and may replace any global: everything the shim
// relies on is captured before they run, and the load's key lives only in this
// closure, never in the text of a function a page can read. Every request
// carries the key: the program refuses any request without it.
constexpr std::string_view kShim = R"JS((function () {
'use strict';
var KEY = @KEY@, HOST = @HOST@, ROOTS = @ROOTS@, PIECE = @PIECE@;
var loc = window.location;
if (loc.protocol !== 'file:' || window.top !== window) return;
var pagePath;
try { pagePath = decodeURIComponent(loc.pathname); } catch (e) { return; }
var allowed = false;
for (var ri = 0; ri < ROOTS.length; ri++)
    if (pagePath.length > ROOTS[ri].length && pagePath.slice(0, ROOTS[ri].length) === ROOTS[ri]) allowed = true;
if (!allowed) return;

var XHR = XMLHttpRequest, xOpen = XHR.prototype.open, xSend = XHR.prototype.send;
var xStatus = Object.getOwnPropertyDescriptor(XHR.prototype, 'status').get;
var xText = Object.getOwnPropertyDescriptor(XHR.prototype, 'responseText').get;
var apply = Reflect.apply, parse = JSON.parse, globalEval = window.eval;
var enc = encodeURIComponent, Str = String, freeze = Object.freeze;
var defineProperty = Object.defineProperty, push = Array.prototype.push, join = Array.prototype.join;
var sReplace = String.prototype.replace, sSlice = String.prototype.slice, sMatch = String.prototype.match;
var byIdRaw = Document.prototype.getElementById, addListener = EventTarget.prototype.addEventListener;
var preventDefault = Event.prototype.preventDefault, rectOf = Element.prototype.getBoundingClientRect;
var setTimer = window.setTimeout, round = Math.round, isArray = Array.isArray;
var querySelectorAll = Document.prototype.querySelectorAll, fromCharCode = String.fromCharCode;
var sCharCodeAt = String.prototype.charCodeAt, removeChild = Node.prototype.removeChild;
var styleOf = window.getComputedStyle, toNumber = parseFloat;
var UPPER = /[A-Z]/g;
var stringify = JSON.stringify;
var ErrorEventType = ErrorEvent;
var LONE_SURROGATE = /\p{Cs}/gu, POSITION = /:(\d+):(\d+)\)?$/m;
var doc = document;

var seq = 0, side = 0, transfer = 0, dead = false;
var registry = Object.create(null);

function byId(id) {
    id = Str(id);
    return id === 'body' ? doc.body : apply(byIdRaw, doc, [id]);
}

// One request; `raw` values are already percent-encoded. Null on any failure.
function send(name, values, sync) {
    var url = 'qzcmd://' + HOST + '/' + name + '?t=' + KEY + '&n=' + (++seq) + '&s=' + (side > 0 ? 1 : 0);
    for (var i = 0; i < values.length; i++) {
        var v = values[i];
        url += '&' + v[0] + '=' + (v[2] ? v[1] : enc(Str(v[1])));
    }
    var x = new XHR();
    try {
        apply(xOpen, x, ['GET', url, !sync]);
        apply(xSend, x, []);
    } catch (e) {
        return null;
    }
    if (!sync) return null;
    try {
        if (apply(xStatus, x, []) !== 200) return null;
        return parse(apply(xText, x, []));
    } catch (e) {
        return null;
    }
}

function reportError(message, file, line, column) {
    if (dead) return;
    var reply = send('__error', [['m', message], ['f', file], ['l', line], ['c', column]], true);
    if (finish(reply) === '0') dead = true;
}

function reportException(err) {
    var text, line = 0, column = 0;
    try {
        text = 'Uncaught ' + Str(err);
        var m = err && err.stack !== undefined ? apply(sMatch, Str(err.stack), [POSITION]) : null;
        if (m) { line = +m[1]; column = +m[2]; }
    } catch (e) {
        text = 'Uncaught exception';
    }
    reportError(text, loc.href, line, column);
}

// A script comes as a text to evaluate, or as a function the program wrote
// into its batch (its own code, parsed once with the batch).
function runScript(code) {
    if (dead) return;
    try {
        if (typeof code === 'function') apply(code, window, []);
        else globalEval(Str(code));
    } catch (err) {
        reportException(err);
    }
}

// The CSS zoom an element is shown at: its own and its ancestors' together.
function zoomOf(el) {
    var zoom = 1;
    for (var n = el; n && n.nodeType === 1; n = n.parentNode) zoom *= toNumber(apply(styleOf, window, [n]).zoom) || 1;
    return zoom;
}

// Where the element lies in the view, in the view's pixels. The engine gives a
// zoomed element's rectangle without its zoom.
function rectText(el) {
    var r = apply(rectOf, el, []), z = zoomOf(el);
    return round(r.left * z) + ',' + round(r.top * z) + ',' + round(r.right * z) + ',' + round(r.bottom * z);
}

function readValue(what, id) {
    var el = byId(id);
    if (!el) return '';
    if (what === 'src') return el.src === undefined || el.src === null ? '' : Str(el.src);
    return rectText(el);
}

// Runs a reply's scripts, follows its continuations and gives its result.
function finish(reply) {
    for (;;) {
        if (!reply || typeof reply !== 'object') return '';
        var effects = isArray(reply.e) ? reply.e : [];
        for (var i = 0; i < effects.length; i++) runScript(effects[i]);
        var k = reply.k;
        if (!k || typeof k !== 'object') return dead ? '' : (typeof reply.r === 'string' ? reply.r : '');
        if (dead) return '';
        var value = readValue(k.read, k.id);
        reply = send('__continue', [['k', k.t], ['v', value]], true);
    }
}

function execCmd(x) {
    if (dead) return '';
    var text = x === undefined || x === null ? '' : Str(x);
    var encoded = enc(apply(sReplace, text, [LONE_SURROGATE, '\uFFFD']));
    if (encoded.length <= PIECE) return finish(send('exec', [['r', encoded, true]], true));
    var id = ++transfer, index = 0, pos = 0;
    while (encoded.length - pos > PIECE) {
        var end = pos + PIECE;
        if (encoded.charAt(end - 1) === '%') end -= 1;
        else if (encoded.charAt(end - 2) === '%') end -= 2;
        var piece = send('__piece', [['p', id], ['i', index++], ['d', apply(sSlice, encoded, [pos, end]), true]], true);
        if (!piece || piece.r !== '1') return '';
        pos = end;
    }
    return finish(send('exec', [['p', id], ['r', apply(sSlice, encoded, [pos]), true]], true));
}

function registeredElement(node) {
    for (; node && node !== doc; node = node.parentNode)
        if (node.id && registry[node.id]) return node;
    return null;
}

// A picture's own size, its content box in the element's own pixels and the
// zoom it is shown at (which the event's offsetX and offsetY carry and the box
// does not; a transform they do not carry): the program finds the point of the
// picture from them.
function pictureBox(el) {
    var width = el.naturalWidth, height = el.naturalHeight;
    if (typeof width !== 'number' || !width || !height) return '';
    var s = apply(styleOf, window, [el]);
    var left = toNumber(s.paddingLeft) || 0, top = toNumber(s.paddingTop) || 0;
    var right = toNumber(s.paddingRight) || 0, bottom = toNumber(s.paddingBottom) || 0;
    return apply(join, [width, height, left, top, el.clientWidth - left - right, el.clientHeight - top - bottom,
        zoomOf(el)], [',']);
}

function onMouse(ev) {
    if (dead) return;
    var el = registeredElement(ev.target);
    if (!el) return;
    var type = ev.type, id = type === 'mousedown' ? -605 : type === 'dblclick' ? -601 : 1023;
    var button = type === 'contextmenu' ? 2 : ev.button === 0 ? 1 : ev.button === 1 ? 4 : ev.button === 2 ? 2 : 0;
    var reply = send('__event', [['d', id], ['id', el.id], ['b', button], ['x', ev.offsetX], ['y', ev.offsetY],
        ['c', ev.ctrlKey ? 1 : 0], ['sh', ev.shiftKey ? 1 : 0], ['a', ev.altKey ? 1 : 0],
        ['src', el.src === undefined || el.src === null ? '' : Str(el.src)],
        ['rect', rectText(el)], ['pic', pictureBox(el)]], true);
    if (finish(reply) === '0') apply(preventDefault, ev, []);
}

function sendFocus() {
    if (dead) return;
    var a = doc.activeElement;
    send('__focus', [['tag', a && a.tagName ? a.tagName : '']], false);
}

apply(addListener, window, ['error', function (ev) {
    if (ev instanceof ErrorEventType) reportError(ev.message, ev.filename, ev.lineno, ev.colno);
}, false]);
apply(addListener, window, ['mousedown', onMouse, true]);
apply(addListener, window, ['dblclick', onMouse, true]);
apply(addListener, window, ['contextmenu', onMouse, true]);
apply(addListener, window, ['focusin', sendFocus, true]);
apply(addListener, window, ['focusout', function () { setTimer(sendFocus, 0); }, true]);

function checked(f) {
    return function (t) {
        if (t !== KEY || dead) return undefined;
        var args = [];
        for (var i = 1; i < arguments.length; i++) apply(push, args, [arguments[i]]);
        return apply(f, null, args);
    };
}

// The row loader of the main view. The program hands it a load (direction 1 or
// -1, or 0 to decide from the scroll position); it drops far rows in mode 2,
// asks for rows with "__rows", lets the skin create their items one by one
// until one is missing or lies beyond the kept screens, and reports the items
// it made with "__loaded". Every request carries the result's serial: after a
// rebuild the program answers the old load nothing and it ends. The first load
// of a rebuild carries the skin's clearing event: the old items go, with their
// registrations, only once the program has answered with the new rows (none
// for an empty result), in the same step that makes them, and that load always
// reports; a load the program no longer answers leaves the old items.
function asciiLower(text) {
    return apply(sReplace, Str(text), [UPPER, function (c) { return fromCharCode(apply(sCharCodeAt, c, [0]) + 32); }]);
}

function scrollElement(id) {
    id = Str(id);
    if (id === 'body') return doc.scrollingElement;
    var el = apply(byIdRaw, doc, [id]);
    if (el) return el;
    var want = asciiLower(id), all = apply(querySelectorAll, doc, ['[id]']);
    for (var i = 0; i < all.length; i++)
        if (asciiLower(all[i].id) === want) return all[i];
    return null;
}

function detach(node) {
    if (node && node.parentNode) apply(removeChild, node.parentNode, [node]);
}

function loadRows(o, el, dir) {
    var pre = +o.pre, st = el.scrollTop, ch = el.clientHeight, oldHeight = el.scrollHeight;
    var dropped = [], state = null;
    var clear = typeof o.clear === 'string' ? o.clear : null;
    if (o.mode === 2 && clear === null) {
        var view = byId('view'), gone = [];
        var node = view ? (dir > 0 ? view.firstChild : view.lastChild) : null;
        while (node && node.nodeType === 1 && gone.length < 100) {
            var top = node.offsetTop;
            if (dir > 0 ? top >= st - pre * ch : top <= st + (pre + 1) * ch) break;
            apply(push, gone, [node]);
            apply(push, dropped, [apply(sReplace, Str(node.id), ['thum', 'img'])]);
            node = dir > 0 ? node.nextSibling : node.previousSibling;
        }
        for (var g = 0; g < gone.length; g++) detach(gone[g]);
        if (dir > 0 && gone.length > 0) {
            el.scrollTop = st + (el.scrollHeight - oldHeight);
            st = el.scrollTop;
        }
    }
    for (;;) {
        var answer = finish(send('__rows', [['g', o.g], ['d', dir], ['c', dropped.length], ['x', stringify(dropped)]],
            true));
        dropped = [];
        var rows = null;
        try { rows = answer ? parse(answer) : null; } catch (e) { rows = null; }
        if (dead || !isArray(rows)) return state;
        var cleared = clear !== null;
        if (cleared) {
            registry = Object.create(null);
            runScript(clear);
            clear = null;
            if (dead) return state;
        }
        if (rows.length === 0 && !cleared) return state;
        var counted = [], firstMade = 0, stop = false, i = 0;
        for (; i < rows.length && !stop; i++) {
            var id = rows[i][0], before = el.scrollHeight, was = el.scrollTop;
            runScript(rows[i][1]);
            var item = byId('thum' + id);
            if (!item) break;
            if (!firstMade) firstMade = id;
            if (dir < 0) {
                el.scrollTop = was + (el.scrollHeight - before);
                if (el.scrollTop > pre * ch) {
                    detach(item);
                    el.scrollTop = was;
                    stop = true;
                    break;
                }
            } else if (item.offsetTop > el.scrollTop + (pre + 1) * ch) {
                detach(item);
                stop = true;
                break;
            }
            apply(push, counted, [id]);
            if (dir > 0 && counted.length >= 10) stop = true;
        }
        if (i < rows.length) stop = true;
        var report = finish(send('__loaded', [['g', o.g], ['d', dir], ['ids', apply(join, counted, [','])],
            ['m', firstMade]], true));
        try { state = report ? parse(report) : null; } catch (e) { state = null; }
        if (!state || stop || dir > 0 || !state.above) return state;
    }
}

function load(o) {
    var el = scrollElement(o.id);
    if (!el || dead) return null;
    if (o.dir) return loadRows(o, el, o.dir);
    var pre = +o.pre, state = { below: o.below, above: o.above };
    if (state.below && el.scrollTop > el.scrollHeight - 0.75 * (pre + 1) * el.clientHeight)
        state = loadRows(o, el, 1) || state;
    if (o.mode === 2 && state.above && el.scrollTop < 0.75 * pre * el.clientHeight)
        loadRows(o, el, -1);
    return true;
}

// Keyboard navigation and item removal: the neighbour of an item is the
// element next to it; its id "thum<number>" names the movie (0 when it names none).
var THUM_ID = /^thum([+-]?[0-9]+)/;

function itemNumber(el) {
    var m = apply(sMatch, Str(el.id), [THUM_ID]);
    return m ? parseInt(m[1], 10) : 0;
}

function nav(o) {
    var item = byId('thum' + o.focus);
    if (!item) return false;
    var next = o.dir > 0 ? item.nextElementSibling : item.previousElementSibling;
    if (!next || !next.hasAttribute('id')) return false;
    finish(send('__nav', [['m', o.m], ['id', itemNumber(next)]], true));
    if (dead) return false;
    var el = scrollElement(o.scroll);
    if (el) {
        var top = next.offsetTop, height = next.offsetHeight, st = el.scrollTop, ch = el.clientHeight;
        if (o.dir > 0 && top > ch - height + st) el.scrollTop = top + height + 100 - ch;
        else if (o.dir < 0 && top < st) el.scrollTop = top - 100;
    }
    return true;
}

// A removal: the neighbour is taken before the skin hears of it, since the
// skin's handler may take the item away itself; the program decides whether
// the neighbour gets the focus.
function removeItem(id, always, script) {
    var item = byId('thum' + id);
    var other = item ? item.nextElementSibling || item.previousElementSibling : null;
    if (script !== null && script !== undefined) runScript(script);
    if (registry['img' + id]) delete registry['img' + id];
    if (!dead && other && other.parentNode && other.hasAttribute('id'))
        finish(send('__pick', [['id', itemNumber(other)], ['gone', id], ['a', always ? 1 : 0]], true));
    detach(byId('thum' + id));
}

var host = {
    load: checked(function (o) { return load(o); }),
    nav: checked(function (o) { return nav(o); }),
    removeItem: checked(function (id, always, script) { removeItem(id, always, script); }),
    run: checked(function (scripts) {
        for (var i = 0; i < scripts.length; i++) runScript(scripts[i]);
    }),
    runSide: checked(function (html, script) {
        var taglet = byId('taglet');
        if (html !== null && html !== undefined && taglet) taglet.innerHTML = Str(html);
        side++;
        try {
            globalEval(Str(script));
        } finally {
            side--;
            if (taglet) taglet.innerHTML = '';
        }
    }),
    setInner: checked(function (id, html) { var el = byId(id); if (el) el.innerHTML = html; }),
    setText: checked(function (id, text) { var el = byId(id); if (el) el.innerText = text; }),
    insertAdjacent: checked(function (id, where, html) { var el = byId(id); if (el) el.insertAdjacentHTML(where, html); }),
    remove: checked(function (id) { var el = byId(id); if (el && el.parentNode) el.parentNode.removeChild(el); }),
    setStyle: checked(function (id, pairs) {
        var el = byId(id);
        if (el) for (var i = 0; i < pairs.length; i++) el.style.setProperty(pairs[i][0], pairs[i][1]);
    }),
    setAttr: checked(function (id, name, value) {
        var el = byId(id);
        if (el && el.hasAttribute(name)) el.setAttribute(name, value);
    }),
    scrollToBottom: checked(function (id) {
        var el = id === 'body' || !id ? doc.scrollingElement : byId(id);
        if (el) el.scrollTop = 20000000;
    }),
    advise: checked(function (id) { registry[id] = (registry[id] || 0) + 1; }),
    unadvise: checked(function (id) { if (registry[id] && --registry[id] === 0) delete registry[id]; }),
    clearAdvise: checked(function () { registry = Object.create(null); }),
    read: checked(function (what, id, name) {
        var el = byId(id);
        if (!el) return null;
        if (what === 'inner') return apply(sReplace, Str(el.innerHTML), [/\(null\)/g, '']);
        if (what === 'attr') return el.hasAttribute(name) ? Str(el.getAttribute(name)) : null;
        if (what === 'src') return el.hasAttribute('src') ? Str(el.src) : null;
        return readValue('rect', id);
    }),
    call: checked(function (name, args) {
        var f = window[name];
        if (typeof f !== 'function') return { missing: true };
        try {
            var v = apply(f, window, args);
            return { value: v === undefined ? null : v, type: typeof v };
        } catch (err) {
            return { error: Str(err) };
        }
    })
};
defineProperty(window, '__qzhost', { value: freeze(host), writable: false, enumerable: false, configurable: false });

var external = window.external;
if (external === undefined || external === null || (typeof external !== 'object' && typeof external !== 'function')) {
    external = {};
    defineProperty(window, 'external', { value: external, writable: false, configurable: false });
}
defineProperty(external, 'execCmd', { value: execCmd, writable: false, enumerable: true, configurable: false });
})();
)JS";

// Puts a value in place of the first occurrence of the mark and leaves the text alone when the
// mark is absent. Each mark stands once in kShim, in the script's first var line, so one
// replacement is enough; a second use of a mark would stay in the text and break the script's
// syntax. The value goes in as source code, so the caller must pass a complete JavaScript
// expression, such as a quoted string, an array or a number.
void Replace(std::string& text, std::string_view mark, const std::string& value)
{
    // The search starts at the beginning each time, so values put in earlier are searched too. A
    // key, host or root must therefore not contain a mark that is replaced after it.
    const std::size_t at = text.find(mark);
    if (at != std::string::npos)
        text.replace(at, mark.size(), value);
}

}  // namespace

// The result is good for one load of one view. The key must be the one the view's BridgeKey()
// gives during that load, and the host the name the view was registered under with AddView, or
// requestStarted refuses the requests. The script puts both into its URLs without encoding them,
// and the handler compares the key as sent, so they must consist of characters a URL carries
// unchanged: a key "a b" would arrive as "a%20b" and not match.
std::string MakeBridgeShim(const std::string& key, const std::string& host,
                           const std::vector<std::string>& roots)
{
    // With no roots the list stays "[]": the script's loop then finds no match, and it returns
    // before it defines anything, leaving the page without __qzhost and without this execCmd.
    std::string list = "[";
    // The script compares a root with the start of the page's decoded path, character by
    // character, so roots need forward slashes, no percent-encoding and the same letter case as
    // the path. They should end in a slash: "/skins/" admits "/skins/a/main.html", while "/skins"
    // would also admit "/skins2/main.html". A path equal to the root itself is not admitted, as it
    // has to be longer.
    for (const std::string& root : roots)
        list += JsonQuote(root) + ",";
    // The roots "/a/" and "/b/" give ["/a/","/b/", at this point, and the last comma goes. With no
    // roots the last character is the opening bracket, which has to stay.
    if (!roots.empty())
        list.pop_back();
    list += "]";
    // A fresh copy for each call, so the marks in kShim remain for the next load. Code added to
    // the script should follow its pattern of calling built-ins through the captured apply, as
    // send does with apply(xOpen, x, ...): a plain x.open(...) would run whatever a page script
    // has put on the prototype and hand it the URL with the key. The same goes for status and
    // responseText, which are read through getters captured at the start.
    std::string shim(kShim);
    // The key works in both directions. send puts it into each request as "t", and checked
    // compares it with the first argument of a __qzhost call, then strips it: run("key", list)
    // reaches the inner function as (list). With a wrong key, or once an error report was answered
    // "0" and the script is dead, the call returns undefined and does nothing. A batch built for
    // an earlier load thus has no effect on the page that replaced it.
    Replace(shim, "@KEY@", JsonQuote(key));
    Replace(shim, "@HOST@", JsonQuote(host));
    Replace(shim, "@ROOTS@", list);
    // Encoded text up to this length goes in one request; longer text is cut, with the last part
    // sent by "exec". A cut moves back so that it does not split a "%XX": with a size of 10,
    // "abcdefgh%E3%81" would be cut after "%E", so the piece ends at 8 and "%E3%81" follows. The
    // size must be at least 3, since with 2 a text starting with "%E3" would move the cut back to
    // its start and the loop would not advance.
    Replace(shim, "@PIECE@", std::to_string(kBridgePieceSize));
    // The text is meant to run once per document. It defines __qzhost and execCmd as neither
    // writable nor configurable, so a second run would throw at the first of these definitions,
    // after it had already added its mouse, focus and error listeners again, and each event would
    // then be reported twice.
    return shim;
}
