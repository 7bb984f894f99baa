<!DOCTYPE html>
<html lang="zh-CN">
<head>
<meta charset="utf-8">
<title>魔法表情</title>
<style>
body { margin: 0; padding: 6px; font: 12px sans-serif; background: #f4f7fc; user-select: none; }
.grid { display: grid; grid-template-columns: repeat(auto-fill, 74px); gap: 6px; justify-content: center; }
.item { width: 74px; height: 86px; border: 1px solid #c8d4e8; border-radius: 4px; background: #fff;
        text-align: center; cursor: pointer; }
.item:hover { border-color: #3a78d8; background: #eaf2ff; }
.item img { width: 64px; height: 64px; margin-top: 3px; }
.item div { color: #345; }
</style>
</head>
<body>
<div class="grid">
<div class="item" data-name="smile.swf" title="微笑"><img src="preview/smile.png" alt="微笑"><div>微笑</div></div>
<div class="item" data-name="heart.swf" title="心动"><img src="preview/heart.png" alt="心动"><div>心动</div></div>
<div class="item" data-name="star.swf" title="星星"><img src="preview/star.png" alt="星星"><div>星星</div></div>
<div class="item" data-name="rain.swf" title="下雨"><img src="preview/rain.png" alt="下雨"><div>下雨</div></div>
<div class="item" data-name="sun.swf" title="阳光"><img src="preview/sun.png" alt="阳光"><div>阳光</div></div>
<div class="item" data-name="kiss.swf" title="飞吻"><img src="preview/kiss.png" alt="飞吻"><div>飞吻</div></div>
<div class="item" data-name="angry.swf" title="生气"><img src="preview/angry.png" alt="生气"><div>生气</div></div>
<div class="item" data-name="cry.swf" title="大哭"><img src="preview/cry.png" alt="大哭"><div>大哭</div></div>
<div class="item" data-name="gift.swf" title="礼物"><img src="preview/gift.png" alt="礼物"><div>礼物</div></div>
<div class="item" data-name="rocket.swf" title="火箭"><img src="preview/rocket.png" alt="火箭"><div>火箭</div></div>
<div class="item" data-name="flower.swf" title="鲜花"><img src="preview/flower.png" alt="鲜花"><div>鲜花</div></div>
<div class="item" data-name="ghost.swf" title="幽灵"><img src="preview/ghost.png" alt="幽灵"><div>幽灵</div></div>
<div class="item" data-name="fireworks.swf" title="烟花"><img src="preview/fireworks.png" alt="烟花"><div>烟花</div></div>
</div>
<script>
// The client shows this page and takes the chosen file name through its
// external function "MF", which also closes the window.
function pick(name) {
  if (window.external && window.external.MF) window.external.MF(name);
}
document.querySelectorAll('.item').forEach(function (el) {
  el.addEventListener('click', function () { pick(el.dataset.name); });
});
</script>
</body>
</html>
