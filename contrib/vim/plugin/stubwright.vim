" stubwright.vim: replace the impl line under the cursor with the skeleton
" of that trait implementation, as stubwright(1) writes it.
"
"   :Stubwright              expand the current line
"   g:stubwright_program     the program to run (default: "stubwright")
"
" The line's indentation (spaces and tabs) is taken off before the line goes
" to stubwright and put back in front of every non-empty line of the
" skeleton. The whole change is one undo step. When stubwright fails (exit
" status 1: its one message; 101: its diagnostic) the buffer is left as it
" was and the message is shown as an error message.
"
" Map it as you like, for example:
"   nnoremap <Leader>i :Stubwright<CR>

if exists('g:loaded_stubwright')
  finish
endif
let g:loaded_stubwright = 1

function! s:Expand() abort
  let l:line = getline('.')
  let l:indent = matchstr(l:line, '^[ \t]*')
  let l:program = get(g:, 'stubwright_program', 'stubwright')
  let l:output = systemlist(shellescape(l:program), strpart(l:line, len(l:indent)) . "\n")
  if v:shell_error != 0
    " The message is the last line: stubwright writes it after any lines of
    " the skeleton it had already written.
    let l:messages = filter(copy(l:output), 'v:val !~# "^\\s*$"')
    echohl ErrorMsg
    echomsg empty(l:messages) ? l:program . ': exit status ' . v:shell_error : l:messages[-1]
    echohl None
    return
  endif
  call map(l:output, 'empty(v:val) ? v:val : l:indent . v:val')
  call setline('.', l:output[0])
  call append('.', l:output[1:])
endfunction

command! -bar Stubwright call s:Expand()
