" stubwright.vim: replace the impl line under the cursor with the skeleton
" of that trait implementation, as stubwright(1) writes it.
"
"   :Stubwright              expand the current line
"   :StubwrightNext          select the next <#...#> placeholder
"   g:stubwright_program     the program to run (default: "stubwright")
"
" The line's indentation is taken off before the line goes to stubwright and
" put back in front of every non-empty line of the skeleton; the lines inside
" get one more level each, as 'shiftwidth', 'expandtab' and 'tabstop' make
" it. A "}" right after the "{" (as an auto-pairing plugin types it), or a
" "}" alone at the line's own indentation on the next non-blank line, is
" taken in: the skeleton brings its own. The whole change is one undo step.
" When stubwright fails (exit status 1: its one message; 101: its
" diagnostic) the buffer is left as it was and the message is shown as an
" error message.
"
" :StubwrightNext searches forward from the cursor (wrapping as 'wrapscan'
" says) and selects the placeholder in Select mode, so typing replaces it.
" Map them as you like, for example:
"   nnoremap <Leader>i :Stubwright<CR>
"   nnoremap <silent> <C-j> :StubwrightNext<CR>
"   snoremap <silent> <C-j> <Esc>:StubwrightNext<CR>
"   inoremap <silent> <C-j> <Esc>:StubwrightNext<CR>

if exists('g:loaded_stubwright')
  finish
endif
let g:loaded_stubwright = 1

" stubwright indents its skeleton by four spaces a level.
let s:level_width = 4
let s:placeholder = '<#\.\.\.#>'

" Leading white space that reaches display column a:width, made of tabs and
" spaces the way this buffer indents.
function! s:Indentation(width) abort
  if &expandtab
    return repeat(' ', a:width)
  endif
  return repeat("\t", a:width / &tabstop) . repeat(' ', a:width % &tabstop)
endfunction

function! s:Reindent(text, indent, width) abort
  if empty(a:text)
    return a:text
  endif
  let l:spaces = len(matchstr(a:text, '^ *'))
  let l:levels = l:spaces / s:level_width
  if l:levels == 0
    return a:indent . a:text
  endif
  return s:Indentation(a:width + l:levels * shiftwidth())
        \ . strpart(a:text, l:levels * s:level_width)
endfunction

function! s:Expand() abort
  let l:lnum = line('.')
  let l:line = getline(l:lnum)
  let l:indent = matchstr(l:line, '^[ \t]*')
  let l:header = strpart(l:line, len(l:indent))
  let l:last = l:lnum
  if l:header =~# '{[ \t]*}[ \t]*$'
    let l:header = substitute(l:header, '[ \t]*}[ \t]*$', '', '')
  elseif l:header =~# '{$'
    let l:next = nextnonblank(l:lnum + 1)
    if l:next > 0 && getline(l:next) =~# '^[ \t]*}[ \t]*$' && indent(l:next) == indent(l:lnum)
      let l:last = l:next
    endif
  endif
  let l:program = get(g:, 'stubwright_program', 'stubwright')
  let l:output = systemlist(shellescape(l:program), l:header . "\n")
  if v:shell_error != 0
    " The message is the last line: stubwright writes it after any lines of
    " the skeleton it had already written.
    let l:messages = filter(copy(l:output), 'v:val !~# "^\\s*$"')
    echohl ErrorMsg
    echomsg empty(l:messages) ? l:program . ': exit status ' . v:shell_error : l:messages[-1]
    echohl None
    return
  endif
  let l:width = strdisplaywidth(l:indent)
  call map(l:output, 's:Reindent(v:val, l:indent, l:width)')
  call setline(l:lnum, l:output[0])
  if l:last > l:lnum
    call deletebufline('%', l:lnum + 1, l:last)
  endif
  call append(l:lnum, l:output[1:])
endfunction

function! s:Next() abort
  if !search(s:placeholder, &wrapscan ? 'cw' : 'cW')
    echohl ErrorMsg
    echomsg 'No <#...#> placeholder'
    echohl None
    return
  endif
  call setpos("'<", getpos('.'))
  call search(s:placeholder, 'ceW')
  call setpos("'>", getpos('.'))
  execute "normal! gv\<C-g>"
endfunction

command! -bar Stubwright call s:Expand()
command! -bar StubwrightNext call s:Next()
