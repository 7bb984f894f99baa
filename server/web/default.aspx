<!DOCTYPE html>
<html lang="zh-CN">
<head>
<meta charset="utf-8">
<title>ZEVI</title>
<style>
html, body { margin: 0; height: 100%; overflow: hidden; }
body { font: 12px sans-serif; background: #f4f7fc; color: #234; user-select: none;
       display: flex; flex-direction: column; border-top: 1px solid #c8d4e8; box-sizing: border-box; }
#bar { display: flex; align-items: center; height: 17px; padding: 0 4px; background: #e3ebf8;
       border-bottom: 1px solid #c8d4e8; white-space: nowrap; overflow: hidden; }
#bar b { color: #3a78d8; margin-right: 6px; }
#links { flex: 1; text-align: right; overflow: hidden; text-overflow: ellipsis; }
#links a { color: #2a5db0; text-decoration: none; margin-left: 6px; }
#links a:hover { text-decoration: underline; }
#messages { flex: 1; margin: 0; padding: 1px 4px; list-style: none; overflow-y: auto; }
#messages::-webkit-scrollbar { width: 6px; }
#messages::-webkit-scrollbar-thumb { background: #c8d4e8; border-radius: 3px; }
#messages li { line-height: 15px; white-space: nowrap; overflow: hidden; text-overflow: ellipsis; }
#messages .time { color: #7a8aa6; margin-right: 4px; }
#messages .none { color: #9aa8bf; }
#messages li.new .text { color: #c0392b; }
</style>
</head>
<body>
<div id="bar"><b>公告</b><span id="links"></span></div>
<ul id="messages"><li class="none">暂无公告</li></ul>
<script>
// The client calls DisplayText(text) for every public message of the
// server. The newest is shown first with the time it arrived; the text is
// shown as text, never read as markup.
var kept = 20;
var list = document.getElementById('messages');

function two(n) { return (n < 10 ? '0' : '') + n; }

function DisplayText(text) {
  var none = list.querySelector('.none');
  if (none) list.removeChild(none);
  var previous = list.querySelector('li.new');
  if (previous) previous.classList.remove('new');
  var now = new Date();
  var item = document.createElement('li');
  item.className = 'new';
  var time = document.createElement('span');
  time.className = 'time';
  time.textContent = two(now.getHours()) + ':' + two(now.getMinutes());
  var body = document.createElement('span');
  body.className = 'text';
  body.textContent = String(text);
  item.title = time.textContent + ' ' + String(text);
  item.appendChild(time);
  item.appendChild(body);
  list.insertBefore(item, list.firstChild);
  while (list.children.length > kept) list.removeChild(list.lastChild);
  list.scrollTop = 0;
}

// The link area comes from links.txt beside this page, which the operator
// edits: one link a line, "text | address"; lines starting with # are
// notes. Only web addresses become links.
function showLinks(source) {
  var area = document.getElementById('links');
  source.split('\n').forEach(function (line) {
    line = line.trim();
    if (!line || line.charAt(0) === '#') return;
    var bar = line.indexOf('|');
    if (bar < 0) return;
    var text = line.slice(0, bar).trim();
    var address;
    try { address = new URL(line.slice(bar + 1).trim(), location.href); } catch (e) { return; }
    if (!text || (address.protocol !== 'http:' && address.protocol !== 'https:')) return;
    if (area.children.length >= 6) return;
    var a = document.createElement('a');
    a.textContent = text;
    a.href = address.href;
    area.appendChild(a);
  });
}
fetch('links.txt', {cache: 'no-cache'})
  .then(function (r) { return r.ok ? r.text() : ''; })
  .then(showLinks)
  .catch(function () {});
</script>
</body>
</html>
